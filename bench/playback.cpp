// The cost per frame of every track lookup and oscillator update the show
// makes, played forward through one whole show at 60 frames per second.
// One iteration is one frame; the run is exactly one show long, because
// the playback cursors only move forward.
#include <benchmark/benchmark.h>

#include "recording/recording.h"
#include "recording/test_clock.h"

namespace {

using recording::lfoValue;
using recording::phaseAccumulate;
using recording::trackValue;
using recording::trackValues;
using recording::Waveform;

constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr float kEndMs = 153000.0f;  // the frame requests exit from here on
constexpr int kFrames = static_cast<int>(kEndMs / kFrameMs);

float musicMs = 0.0f;
float frameClock() { return musicMs; }

// The frame's lookups in the show's order: the six layers, the blur pass,
// the end screen from beat 368 on, the final fade.
// Counted as they happen, for the per-frame averages the run reports.
long lookups = 0;
long phaseUpdates = 0;

float frameLookups(float t) {
    float sink = 0.0f;
    auto use = [&sink](const std::vector<float>& vs) {
        for (float v : vs) sink += v;
        lookups += static_cast<long>(vs.size());
    };
    auto lfo = [&sink](Waveform w, const char* track, int controller) {
        sink += lfoValue(w, track, controller);
        lookups += 1;
        phaseUpdates += 1;
    };
    auto rotation = [&sink](const char* key, const char* track, int controller) {
        sink += static_cast<float>(phaseAccumulate(key, trackValue(track, controller) - 0.5f));
        lookups += 1;
        phaseUpdates += 1;
    };
    // psy02 with Saw
    use(trackValues("psy02", {0, 22, 23}));
    lfo(Waveform::Saw, "psy02", 28);
    rotation("psy02_rot", "psy02", 29);
    // moire
    use(trackValues("moirezaj1", {28, 0, 1, 36}));
    use(trackValues("moirezaj2", {28, 0, 1, 36}));
    // spektrum
    use(trackValues("spektrum", {0, 21, 22, 29, 30}));
    // nebula with Sin
    use(trackValues("nebula", {21, 22, 23}));
    lfo(Waveform::Sin, "nebula", 28);
    // tajak
    use(trackValues("tajak", {0, 1, 23, 21}));
    lfo(Waveform::Saw, "tajak", 36);
    // psy15
    use(trackValues("psy15", {28, 27}));
    rotation("psy15", "psy15", 29);
    // blur pass
    use(trackValues("blur", {0, 21, 29}));
    // end screen, from beat 368 at 170 beats per minute
    if (t * 0.001f / (60.0f / 170.0f) >= 368.0f) use(trackValues("endscreen", {21, 28}));
    // final fade
    use(trackValues("finalfade", {0}));
    return sink;
}

void BM_ShowFrameLookups(benchmark::State& state) {
    recording::testing::setMusicClock(frameClock);
    recording::trackCursors();  // the cursor map is built on first use, outside the timing
    int frame = 0;
    for (auto _ : state) {
        float t = static_cast<float>(frame) * kFrameMs;
        musicMs = t + recording::musicOffsetMs;
        benchmark::DoNotOptimize(frameLookups(t));
        ++frame;
    }
    state.counters["frames"] = frame;
    state.counters["lookups/frame"] = static_cast<double>(lookups) / frame;
    state.counters["phases/frame"] = static_cast<double>(phaseUpdates) / frame;
    recording::testing::setMusicClock(nullptr);
}
BENCHMARK(BM_ShowFrameLookups)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
