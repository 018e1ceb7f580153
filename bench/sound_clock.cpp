// What one reading of the music clock costs, and what opening and seeking
// the music cost when the file holds bytes that are not music (a run of zero
// bytes at its end, as a preallocated or partly written download leaves it;
// a gap before a last link): the sound layer over the real audio library,
// playing the show's music on SDL's silent dummy driver (unless
// SDL_AUDIODRIVER names another). Also what the costliest hostile music the
// library takes costs to open and decode, through the library's own
// decoder. Run from the build tree: the library and the music are taken from
// the demo folder next to bench/.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/ogg_encode.h"
#include "decode.h"
#include "files/demo_path.h"
#include "hostile_files.h"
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

// A copy of the show's music in a temporary folder, made longer by the
// given number of zero bytes (a hole: no disk space) and then the given bytes.
class PaddedCopy {
public:
    PaddedCopy(std::uint64_t zeros, const std::string& after) {
        namespace fs = std::filesystem;
        const std::string music = files::demo_path::demoPathVar().read() + "zaj2.ogg";
        char dir[] = "/tmp/tarvelon-bench-XXXXXX";
        if (!::mkdtemp(dir)) {
            error_ = "cannot make a temporary folder";
            return;
        }
        dir_ = dir;
        path_ = (fs::path(dir) / "zaj2.ogg").string();
        std::error_code ec;
        fs::copy_file(music, path_, ec);
        const auto size = fs::file_size(path_, ec);
        if (ec || ::truncate(path_.c_str(), static_cast<off_t>(size + zeros)) != 0 ||
            !(std::ofstream(path_, std::ios::binary | std::ios::app) << after))
            error_ = "cannot pad a copy of " + music;
    }
    ~PaddedCopy() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    const std::string& error() const { return error_; }

    // A stream of the copy; 0 after saying why.
    std::uint32_t open(benchmark::State& state) const {
        using sound::native::snd_api;
        const std::uint32_t stream = snd_api.BASS_StreamCreateFile(0, path_.c_str(), 0, 0, 4);
        if (stream == 0)
            state.SkipWithError(("the library refused the padded music, error " +
                                 std::to_string(snd_api.BASS_ErrorGetCode())).c_str());
        return stream;
    }

private:
    std::string dir_, path_, error_;
};

// 50 ms of a stream of its own, to follow the music as a chained file's last link.
std::string lastLink() {
    const auto bytes = assets::encodeVorbis({44100, 2, 0.5f, 4321, nullptr}, 2205, [](float** buffer, long first, long count) {
        for (long f = 0; f < count; ++f) buffer[0][f] = buffer[1][f] = static_cast<float>(0.2 * std::sin(0.05 * (first + f)));
    });
    return bytes ? *bytes : std::string();
}

// One open of the music followed by bytes that are not music; the stream is
// freed again out of the timing. Expected flat: the holes are skipped, the
// stored bytes read once.
void timeOpens(benchmark::State& state, const PaddedCopy& copy) {
    using sound::native::snd_api;
    if (!copy.error().empty()) {
        state.SkipWithError(copy.error().c_str());
        return;
    }
    for (auto _ : state) {
        const std::uint32_t stream = copy.open(state);
        state.PauseTiming();
        if (stream == 0) break;
        snd_api.BASS_StreamFree(stream);
        state.ResumeTiming();
    }
}

// The argument's number of MiB of zeros after the music.
void openPaddedMusic(benchmark::State& state) {
    timeOpens(state, PaddedCopy(static_cast<std::uint64_t>(state.range(0)) << 20, ""));
}
BENCHMARK(openPaddedMusic)->ArgName("padding_MiB")->Arg(0)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond);

// The argument's number of MiB of zeros, then a last link of another stream:
// an incomplete download of a chained file whose last piece came first.
void openMusicWithAGapBeforeALastLink(benchmark::State& state) {
    timeOpens(state, PaddedCopy(static_cast<std::uint64_t>(state.range(0)) << 20, lastLink()));
}
BENCHMARK(openMusicWithAGapBeforeALastLink)->ArgName("gap_MiB")->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond);

// One seek in that file, to places spread over the music.
void seekMusicWithAGapBeforeALastLink(benchmark::State& state) {
    using sound::native::snd_api;
    const PaddedCopy copy(static_cast<std::uint64_t>(state.range(0)) << 20, lastLink());
    if (!copy.error().empty()) {
        state.SkipWithError(copy.error().c_str());
        return;
    }
    const std::uint32_t stream = copy.open(state);
    if (stream == 0) return;
    const std::uint64_t length = snd_api.BASS_ChannelGetLength(stream);
    std::uint64_t to = 0;
    for (auto _ : state) {
        to = (to + length / 7 + 4) % length;
        if (!snd_api.BASS_ChannelSetPosition(stream, to)) {
            state.SkipWithError(("the library cannot seek, error " + std::to_string(snd_api.BASS_ErrorGetCode())).c_str());
            break;
        }
    }
    snd_api.BASS_StreamFree(stream);
}
BENCHMARK(seekMusicWithAGapBeforeALastLink)->ArgName("gap_MiB")->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond);

// Opening the costliest of the sound tests' hostile music files that the
// library takes, and decoding it once round with the decoder the library
// plays through: 255 channels whose first link says 1 s but holds 71 s,
// then a song of 2 s. Expected: the cost of its 3 s of music alone (about
// 0.5 s on a busy machine), as the rest of the first link is never decoded;
// decoding all it holds would take tens of seconds.
void openAndDecodeHostileMusic(benchmark::State& state) {
    const std::string file = soundtest::hostile::linkLongerThanItSays();
    std::vector<std::int16_t> out(2 * 4096);
    for (auto _ : state) {
        audio::OpenError why{};
        auto decoder = audio::Decoder::open(
            audio::memorySource(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), why);
        if (!decoder) {
            state.SkipWithError(("the library refused the file, reason " + std::to_string(static_cast<int>(why))).c_str());
            break;
        }
        std::uint64_t frames = 0;
        while (const std::size_t got = decoder->read(out.data(), 4096)) frames += got;
        benchmark::DoNotOptimize(frames);
    }
}
BENCHMARK(openAndDecodeHostileMusic)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::runWithShowMusic(argc, argv); }
