// The show's graphics set up in this process from the build's archive, drawn
// into an off-screen buffer of the asked size at any show time.
#pragma once

#include <cstdint>
#include <vector>

namespace showgl {

// Context, archive, images, programs; playback reads a clock held still.
// When that fails, ends the calling test (by an exception) after reporting why.
void prepareShow();

// Makes the off-screen buffer of that size current (a new one when the size
// changes) and the window size the show sees that size, then clears it.
void beginFrame(int width, int height);

// The show's frame at show time t (ms), drawn from the playback state of a
// fresh start; rows bottom first, four bytes a pixel.
std::vector<std::uint8_t> showFrame(int width, int height, float t);

// What the current buffer holds, rows bottom first, four bytes a pixel.
std::vector<std::uint8_t> readPixels(int width, int height);

// Holds the music clock at show time t (ms).
void holdShowTime(float t);

}  // namespace showgl
