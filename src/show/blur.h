// The blur post-pass: the finished frame is copied into the screen texture
// and drawn back through the "blur" program along the recorded direction.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace show {

void texturedQuad();
void postPass(const std::string& program, const std::function<void()>& setUp);
// How many passes a blur of this multiplier takes in a window of this size:
// enough that the first pass's taps lie no more than two pixels apart.
int blurPassCount(float mx, float my, int width, int height);
void blurPass(const std::vector<float>& values);
void postDxPass();

}  // namespace show
