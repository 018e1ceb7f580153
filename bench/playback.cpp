// The cost per frame of every track lookup and oscillator update the show
// makes, played forward through one whole show at 60 frames per second.
// One iteration is one frame. Every run (each repetition too) starts from
// fresh playback cursors and phases.
//
// real_clock: the music clock is the real audio library's, playing the
// show's music on SDL's silent dummy driver (unless SDL_AUDIODRIVER names
// another); before each frame the stream is moved to the frame's time, out
// of the timing. still_clock: the same lookups with the clock held at the
// frame's time without the library, so the difference is what the clock
// reads cost. Run from the build tree: the library and the music are taken
// from the demo folder next to bench/.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

#include "recording/recording.h"
#include "recording/test_clock.h"
#include "sound/sound.h"
#include "support/show_music.h"

namespace {

using recording::lfoValue;
using recording::phaseAccumulate;
using recording::Waveform;

constexpr float kFrameMs = 1000.0f / 60.0f;
constexpr float kEndMs = 153000.0f;  // the frame requests exit from here on
constexpr int kFrames = static_cast<int>(kEndMs / kFrameMs);

float musicMs = 0.0f;

using recording::TrackCursor;
using recording::TrackCursors;

// The show's cursors, found once as the show finds them.
struct ShowCursors {
    TrackCursors<3> psy02{"psy02", {0, 22, 23}};
    TrackCursor psy02Lfo{"psy02", 28}, psy02Rotation{"psy02", 29};
    TrackCursors<4> moire1{"moirezaj1", {28, 0, 1, 36}}, moire2{"moirezaj2", {28, 0, 1, 36}};
    TrackCursors<5> spektrum{"spektrum", {0, 21, 22, 29, 30}};
    TrackCursors<3> nebula{"nebula", {21, 22, 23}};
    TrackCursor nebulaLfo{"nebula", 28};
    TrackCursors<4> tajak{"tajak", {0, 1, 23, 21}};
    TrackCursor tajakLfo{"tajak", 36};
    TrackCursors<2> psy15{"psy15", {28, 27}};
    TrackCursor psy15Rotation{"psy15", 29};
    TrackCursors<3> blur{"blur", {0, 21, 29}};
    TrackCursors<2> endscreen{"endscreen", {21, 28}};
    TrackCursors<1> finalfade{"finalfade", {0}};
};

template <std::size_t N>
float sum(const std::array<float, N>& vs) {
    float s = 0.0f;
    for (float v : vs) s += v;
    return s;
}

// The frame's lookups in the show's order: the six layers, the blur pass,
// the end screen from beat 368 on, the final fade.
float frameLookups(const ShowCursors& c, float t) {
    float sink = sum(c.psy02.values());
    sink += lfoValue(Waveform::Saw, c.psy02Lfo, "psy02");
    sink += static_cast<float>(phaseAccumulate("psy02_rot", c.psy02Rotation.value() - 0.5f));
    sink += sum(c.moire1.values()) + sum(c.moire2.values());
    sink += sum(c.spektrum.values());
    sink += sum(c.nebula.values());
    sink += lfoValue(Waveform::Sin, c.nebulaLfo, "nebula");
    sink += sum(c.tajak.values());
    sink += lfoValue(Waveform::Saw, c.tajakLfo, "tajak");
    sink += sum(c.psy15.values());
    sink += static_cast<float>(phaseAccumulate("psy15", c.psy15Rotation.value() - 0.5f));
    sink += sum(c.blur.values());
    if (t * 0.001f / (60.0f / 170.0f) >= 368.0f) sink += sum(c.endscreen.values());
    sink += sum(c.finalfade.values());
    return sink;
}

float stillClock() { return musicMs; }

// One whole show from fresh playback; only the lookups are timed.
void showLookups(benchmark::State& state, bool realClock) {
    static const ShowCursors cursors;
    recording::testing::setMusicClock(realClock ? nullptr : stillClock);
    recording::testing::restartPlayback();
    int frame = 0;
    for (auto _ : state) {
        const float t = static_cast<float>(frame) * kFrameMs;
        musicMs = t + recording::musicOffsetMs;
        if (realClock) sound::soundSeekMs(static_cast<int>(musicMs));
        const auto from = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(frameLookups(cursors, t));
        const auto to = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(to - from).count());
        ++frame;
    }
    state.counters["frames"] = frame;
    recording::testing::setMusicClock(nullptr);
}

void BM_ShowFrameLookups_real_clock(benchmark::State& state) { showLookups(state, true); }
void BM_ShowFrameLookups_still_clock(benchmark::State& state) { showLookups(state, false); }
BENCHMARK(BM_ShowFrameLookups_real_clock)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowFrameLookups_still_clock)->Iterations(kFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runWithShowMusic(argc, argv); }
