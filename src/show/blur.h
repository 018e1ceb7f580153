// The blur post-pass: the finished frame is copied into the screen texture
// and drawn back through the "blur" program along the recorded direction.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace show {

void texturedQuad();
void postPass(const std::string& program, const std::function<void()>& setUp);
void blurPass(const std::vector<float>& values);
void postDxPass();

}  // namespace show
