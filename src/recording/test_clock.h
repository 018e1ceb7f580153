// For tests and benchmarks only: lets them stand in for the music clock that
// playback reads, so they can hold show time still or move it as they like.
// Nothing in the program includes this.
#pragma once

namespace recording::testing {

// A source of the music position in milliseconds, as snd_position_ms gives it.
using MusicClock = float (*)();

// Playback reads this source from now on; nullptr restores the music stream's.
void setMusicClock(MusicClock clock);

}  // namespace recording::testing
