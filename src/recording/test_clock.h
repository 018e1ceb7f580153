// For tests and benchmarks only: lets them stand in for the music clock that
// playback reads, so they can hold show time still or move it as they like,
// and start playback over.
// Nothing in the program includes this.
#pragma once

namespace recording::testing {

// A source of the music position in milliseconds, as snd_position_ms gives it.
using MusicClock = float (*)();

// Playback reads this source from now on; nullptr restores the music stream's.
void setMusicClock(MusicClock clock);

// Every playback cursor back to the start of its list, in place (cursors
// found beforehand stay valid), and the phase table empty: playback as a
// fresh start has it.
void restartPlayback();

}  // namespace recording::testing
