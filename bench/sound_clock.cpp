// What one reading of the music clock costs, and what opening the music
// costs when the file ends in a run of zero bytes (as a preallocated or
// partly written download leaves it): the sound layer over the real audio
// library, playing the show's music on SDL's silent dummy driver (unless
// SDL_AUDIODRIVER names another). Run from the build tree: the library and
// the music are taken from the demo folder next to bench/.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "files/demo_path.h"
#include "sound/native_sound.h"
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

// One open of the show's music followed by the argument's number of MiB of
// zeros, made sparse so the padding costs no disk space; the stream is freed
// again out of the timing. Expected flat: the padding is scanned once.
void openPaddedMusic(benchmark::State& state) {
    namespace fs = std::filesystem;
    using sound::native::snd_api;
    const std::string music = files::demo_path::demoPathVar().read() + "zaj2.ogg";
    char dir[] = "/tmp/tarvelon-bench-XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const fs::path padded = fs::path(dir) / "zaj2.ogg";
    std::error_code ec;
    fs::copy_file(music, padded, ec);
    const auto size = fs::file_size(padded, ec);
    if (ec || ::truncate(padded.c_str(), static_cast<off_t>(size + (static_cast<std::uint64_t>(state.range(0)) << 20))) != 0) {
        state.SkipWithError(("cannot pad a copy of " + music).c_str());
    } else {
        for (auto _ : state) {
            const std::uint32_t stream = snd_api.BASS_StreamCreateFile(0, padded.c_str(), 0, 0, 4);
            state.PauseTiming();
            if (stream == 0) {
                state.SkipWithError(("the library refused the padded music, error " +
                                     std::to_string(snd_api.BASS_ErrorGetCode())).c_str());
                break;
            }
            snd_api.BASS_StreamFree(stream);
            state.ResumeTiming();
        }
    }
    fs::remove_all(dir, ec);
}
BENCHMARK(openPaddedMusic)->ArgName("padding_MiB")->Arg(0)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runWithShowMusic(argc, argv); }
