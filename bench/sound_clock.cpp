// What one reading of the music clock costs: the sound layer over the real
// audio library, playing the show's music on SDL's silent dummy driver
// (unless SDL_AUDIODRIVER names another). Run from the build tree: the
// library and the music are taken from the demo folder next to bench/.
#include <benchmark/benchmark.h>

#include "sound/sound.h"
#include "support/show_music.h"

namespace {

void musicClock(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(sound::snd_position_ms());
}
BENCHMARK(musicClock);

void showTime(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(sound::soundPositionMs());
}
BENCHMARK(showTime);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runWithShowMusic(argc, argv); }
