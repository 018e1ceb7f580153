// A music clock the tests move by hand: playback reads it in place of the
// stream's position.
#pragma once

#include "recording/recording.h"
#include "recording/test_clock.h"

namespace testclock {

inline float& musicMs() {
    static float ms = 0.0f;
    return ms;
}

// Sets the music position so that show time reads t, and routes playback to it.
inline void setShowTime(float t) {
    musicMs() = t + recording::musicOffsetMs;
    recording::testing::setMusicClock([] { return musicMs(); });
}

}  // namespace testclock
