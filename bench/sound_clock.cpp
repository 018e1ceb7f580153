// What one reading of the music clock costs: the sound layer over the real
// audio library, playing the show's music on SDL's silent dummy driver
// (unless SDL_AUDIODRIVER names another). Run from the build tree: the
// library and the music are taken from the demo folder next to bench/.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "files/demo_path.h"
#include "sound/sound.h"
#include "util/exe_path.h"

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

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string demo = util::exe_path::getExeLocation().first + "../demo/";
    files::demo_path::demoPathVar().write(demo);
    if (!sound::soundStartup() || sound::soundDeviceCount() < 1 || !sound::soundInitDevice(1) ||
        !sound::soundOpenFileNamed(demo + "zaj2.ogg")) {
        std::fprintf(stderr, "cannot play %szaj2.ogg: %s\n", demo.c_str(), sound::snd_error_text());
        return 1;
    }
    sound::soundPlay();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
