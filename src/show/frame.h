// One frame of the show: show time and beat from the music clock, the layer
// stack, flashes, blur, end screen and fade, and the exit at the end.
#pragma once

#include "recording/recording.h"

namespace show {

constexpr float musicOffsetMs = recording::musicOffsetMs;
constexpr float beatSeconds = 0.3529411852359772f;
constexpr float demoEndMs = 153000.0f;

// Show time in milliseconds: the music position less musicOffsetMs, from the
// same clock the tracks read. Read anew by every caller; no per-frame snapshot.
float showTimeMs();

void display();

// The frame's end test without a frame: asks the framework to exit once show
// time is past demoEndMs. The framework runs it while the window is not
// drawn, so a covered window still ends the show on time.
void checkEnd();
void frameBody();
void setup2D();
void frame();

}  // namespace show
