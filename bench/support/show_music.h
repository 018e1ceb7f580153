// The show's music playing through the real audio library, for benchmarks of
// the music clock: SDL's silent dummy driver unless SDL_AUDIODRIVER names
// another; the library and the music come from the demo folder next to bench/.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/demo_path.h"
#include "sound/sound.h"
#include "util/exe_path.h"

namespace benchsupport {

// Starts the music; on failure says why on standard error and returns false.
inline bool playShowMusic() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string demo = util::exe_path::getExeLocation().first + "../demo/";
    files::demo_path::demoPathVar().write(demo);
    if (!sound::soundStartup() || sound::soundDeviceCount() < 1 || !sound::soundInitDevice(1) ||
        !sound::soundOpenFileNamed(demo + "zaj2.ogg")) {
        std::fprintf(stderr, "cannot play %szaj2.ogg: %s\n", demo.c_str(), sound::snd_error_text());
        return false;
    }
    sound::soundPlay();
    return true;
}

// The main of a benchmark program that times the show's music clock: the
// music plays before any benchmark runs.
inline int runWithShowMusic(int argc, char** argv) {
    if (!playShowMusic()) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchsupport
