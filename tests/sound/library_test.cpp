// The real audio library, through the sound layer, on SDL's disk driver:
// what is played lands in a file, paced in real time.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child.h"
#include "decode.h"
#include "devices.h"
#include "files/demo_path.h"
#include "ogg.h"
#include "sound/native_sound.h"

using namespace sound::native;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kBytesPerSecond = 176400.0;
constexpr double kPi = 3.14159265358979323846;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Left and right differ, and nothing starts or stays at zero, so the music
// can be found in the output.
float stereoTone(long frame, int channel) {
    const double t = frame / 44100.0;
    return static_cast<float>(0.4 * std::cos(2 * kPi * (channel ? 660.0 : 440.0) * t) + 0.05);
}

class RealLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", tmp.file("output.raw").c_str(), 1);
        files::demo_path::demoPathVar().write(std::string(TARVELON_DEMO_DIR) + "/");
        snd_stream = 0;
        snd_num_devices = snd_latency_samples = 0;
    }
    void TearDown() override {
        if (snd_library) snd_shutdown();
        unsetenv("SDL_DISKAUDIODELAY");
    }

    // Starts the layer on the disk device and opens the music file.
    void openMusic(const std::string& ogg) {
        tmp.write("music.ogg", ogg);
        ASSERT_EQ(snd_startup(), 1);
        ASSERT_EQ(snd_device_count(), 1);
        ASSERT_EQ(snd_init_device(1), 1);
        ASSERT_EQ(snd_open_file(tmp.file("music.ogg").c_str()), 1);
    }

    uint64_t position() const { return snd_api.BASS_ChannelGetPosition(snd_stream); }

    // Bytes the disk driver has written so far.
    uint64_t outputBytes() const {
        struct stat st {};
        return stat(tmp.file("output.raw").c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    // False when the output stopped coming first.
    bool waitForOutput(double seconds) const {
        const uint64_t until = outputBytes() + static_cast<uint64_t>(seconds * kBytesPerSecond);
        while (outputBytes() < until) {
            if (late()) return false;
            sleepMs(5);
        }
        return true;
    }

    // All the waits of a test together get the suite's patience: music that
    // stops coming fails the test instead of hanging it.
    bool late() const { return Clock::now() > giveUp; }
    const Clock::time_point giveUp =
        Clock::now() + std::chrono::seconds(static_cast<int>(testsupport::patienceSeconds));

    // A position taken between two looks at the output.
    struct Reading {
        uint64_t before, position, after;
    };
    Reading read() const {
        Reading r;
        r.before = outputBytes();
        r.position = position();
        r.after = outputBytes();
        return r;
    }

    // Each position is music already handed to the output (the music starting
    // at byte start of the output), and lags it by no more than the buffer
    // being filled and the two periods queued in the driver. Positions never
    // go back.
    void expectHeardPositions(const std::vector<Reading>& readings, uint64_t start) const {
        const uint64_t buffers = 3 * static_cast<uint64_t>(snd_update_ms * 44.1f) * 4;
        uint64_t last = 0;
        for (const Reading& r : readings) {
            SCOPED_TRACE(testing::Message() << "position " << r.position << ", output " << r.before << ".." << r.after
                                            << ", music from " << start);
            EXPECT_LE(r.position + start, std::max(r.after, start));
            if (r.before > start + buffers) {
                EXPECT_GE(r.position + start + buffers, r.before);
            }
            EXPECT_GE(r.position, last);
            last = r.position;
        }
    }

    // Closes the device, which finishes the output file, and returns its samples.
    std::vector<int16_t> output() {
        snd_api.BASS_Free();
        const std::string raw = tmp.read("output.raw");
        std::vector<int16_t> samples(raw.size() / 2);
        std::memcpy(samples.data(), raw.data(), samples.size() * 2);
        return samples;
    }

    testsupport::TempDir tmp;
};

// A machine's outputs made up by a test, handed to the real library in place
// of what SDL's driver lists; the device is still opened on the driver's own
// default output, and each open records the name it was asked for.
struct MadeUpOutputs {
    int count = 0;  // SDL's count: -1 for a driver that cannot list its outputs
    std::vector<std::string> listed;
    std::optional<std::string> defaultName;  // none: the driver cannot name it
    std::vector<std::optional<std::string>> opened = {};
};
MadeUpOutputs* machine = nullptr;
audio::SdlOutputCalls sdlCalls{};  // SDL's own, taken from the library

// Capture devices that the outputs must never be mixed up with.
const char* const kMicrophone = "Microphone";

int madeUpCount(int capture) { return capture ? 1 : machine->count; }
const char* madeUpName(int index, int capture) {
    if (capture) return index == 0 ? kMicrophone : nullptr;
    return index >= 0 && static_cast<size_t>(index) < machine->listed.size() ? machine->listed[index].c_str() : nullptr;
}
int madeUpDefault(char** name, SDL_AudioSpec* spec, int capture) {
    *spec = SDL_AudioSpec{};
    if (!capture && !machine->defaultName) return -1;
    *name = SDL_strdup(capture ? kMicrophone : machine->defaultName->c_str());
    return 0;
}
SDL_AudioDeviceID madeUpOpen(const char* device, int capture, const SDL_AudioSpec* want, SDL_AudioSpec* have, int changes) {
    machine->opened.push_back(device ? std::optional<std::string>(device) : std::nullopt);
    return sdlCalls.openAudioDevice(nullptr, capture, want, have, changes);
}

// A value the real library exports under the name, replaced until the end of
// the scope: replace(the library's own) gives the one used meanwhile.
template <typename T>
class Swapped {
public:
    Swapped(const char* name, T (*replace)(T own)) {
        const std::string path = std::string(TARVELON_DEMO_DIR) + "/" + sound::native::kLibraryFile;
        library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library_) value_ = static_cast<T*>(dlsym(library_, name));
        if (!value_) return;
        own_ = *value_;
        *value_ = replace(own_);
    }
    ~Swapped() {
        if (value_) *value_ = own_;
        if (library_) dlclose(library_);
    }
    Swapped(const Swapped&) = delete;
    Swapped& operator=(const Swapped&) = delete;
    bool ready() const { return value_ != nullptr; }
    const T& own() const { return own_; }

private:
    void* library_ = nullptr;
    T* value_ = nullptr;
    T own_{};
};

// The real library's table of SDL calls, replaced until the end of the scope.
class SwappedSdlCalls : public Swapped<audio::SdlOutputCalls> {
public:
    explicit SwappedSdlCalls(audio::SdlOutputCalls (*replace)(audio::SdlOutputCalls sdl))
        : Swapped(audio::kSdlOutputCallsSymbol, replace) {
        sdlCalls = own();
    }
};

// The library pointed at the machine until the end of the scope.
class OnMadeUpMachine : public SwappedSdlCalls {
public:
    explicit OnMadeUpMachine(MadeUpOutputs& m)
        : SwappedSdlCalls([](audio::SdlOutputCalls) {
              return audio::SdlOutputCalls{madeUpCount, madeUpName, madeUpDefault, madeUpOpen};
          }) {
        machine = &m;
    }
    ~OnMadeUpMachine() { machine = nullptr; }
};

// What the library hands to the output, buffer by buffer: the device's
// callback is wrapped when the library opens it, and keeps a copy of each
// buffer the library fills.
class HandedBuffers : public SwappedSdlCalls {
public:
    HandedBuffers()
        : SwappedSdlCalls([](audio::SdlOutputCalls sdl) {
              sdl.openAudioDevice = open;
              return sdl;
          }) {
        current = this;
    }
    // The device's thread calls into this object until the device is closed.
    ~HandedBuffers() {
        if (snd_library) snd_shutdown();
        current = nullptr;
    }

    size_t count() const {
        std::lock_guard<std::mutex> g(lock_);
        return buffers_.size();
    }
    // The frames of the buffers from the first one after `from` that is not
    // silence: a stream starts playing at the start of a buffer.
    std::vector<int16_t> soundAfter(size_t from) const {
        std::lock_guard<std::mutex> g(lock_);
        std::vector<int16_t> out;
        for (size_t i = from; i < buffers_.size(); ++i) {
            const std::vector<int16_t>& b = buffers_[i];
            if (out.empty() && std::all_of(b.begin(), b.end(), [](int16_t v) { return v == 0; })) continue;
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }

private:
    static SDL_AudioDeviceID open(const char* device, int capture, const SDL_AudioSpec* want, SDL_AudioSpec* have,
                                  int changes) {
        SDL_AudioSpec wrapped = *want;
        current->fill_ = want->callback;
        wrapped.callback = fill;
        return sdlCalls.openAudioDevice(device, capture, &wrapped, have, changes);
    }
    static void SDLCALL fill(void* userdata, Uint8* out, int len) {
        current->fill_(userdata, out, len);
        const auto* samples = reinterpret_cast<const int16_t*>(out);
        std::lock_guard<std::mutex> g(current->lock_);
        current->buffers_.emplace_back(samples, samples + len / 2);
    }

    static inline HandedBuffers* current = nullptr;
    SDL_AudioCallback fill_ = nullptr;
    mutable std::mutex lock_;
    std::vector<std::vector<int16_t>> buffers_;
};

size_t firstNonSilentFrame(const std::vector<int16_t>& s) {
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        if (s[i] != 0 || s[i + 1] != 0) return i / 2;
    return s.size() / 2;
}

}  // namespace

TEST_F(RealLibrary, DiskDriverIsOneDeviceOfTheRightVersion) {
    ASSERT_EQ(snd_startup(), 1);
    EXPECT_EQ(snd_api.BASS_GetVersion() >> 16, 0x0203u);
    EXPECT_EQ(snd_device_count(), 1);
    EXPECT_STRNE(snd_device_name(1), "");
    EXPECT_EQ(snd_api.BASS_GetDeviceDescription(2), nullptr);
    EXPECT_EQ(snd_api.BASS_GetDeviceDescription(0), nullptr);
    ASSERT_EQ(snd_init_device(1), 1);
    EXPECT_EQ(snd_update_ms, 40.0f);
    EXPECT_EQ(snd_latency_samples, 882);
}

TEST_F(RealLibrary, DeviceOneIsTheDefaultOutputByItsNameAndIsOpenedByIt) {
    using Names = std::vector<std::string>;
    using Opened = std::vector<std::optional<std::string>>;
    const std::string sdlDefault = audio::kDefaultOutputName;
    struct Case {
        const char* name;
        MadeUpOutputs machine;
        Names described;  // devices 1, 2, ...
        Opened opened;    // the name each of them is opened by; none: SDL's default output
    };
    const std::vector<Case> cases = {
        {"a desktop whose default is the second listed", {3, {"Speakers", "Headset", "HDMI"}, "Headset"},
         {"Headset", "Speakers", "HDMI"}, {"Headset", "Speakers", "HDMI"}},
        {"a driver that cannot name its default", {2, {"Speakers", "HDMI"}, std::nullopt},
         {sdlDefault, "Speakers", "HDMI"}, {std::nullopt, "Speakers", "HDMI"}},
        {"a driver that names its default but cannot list", {-1, {}, "Speakers"}, {"Speakers"}, {"Speakers"}},
        {"no output at all", {0, {}, std::nullopt}, {}, {}},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        OnMadeUpMachine on(c.machine);
        ASSERT_TRUE(on.ready()) << "the library exports no table of SDL calls";
        ASSERT_EQ(snd_startup(), 1);
        EXPECT_EQ(snd_device_count(), static_cast<int>(c.described.size()));
        for (size_t d = 1; d <= c.described.size(); ++d) {
            EXPECT_EQ(snd_device_name(static_cast<int>(d)), c.described[d - 1]) << "device " << d;
            EXPECT_EQ(snd_api.BASS_Init(static_cast<int>(d), 44100, 0, nullptr, nullptr), 1) << "device " << d;
            snd_api.BASS_Free();
        }
        EXPECT_EQ(c.machine.opened, c.opened);
        EXPECT_EQ(snd_init_device(1), c.described.empty() ? 0 : 1);
        snd_shutdown();
    }
}

TEST_F(RealLibrary, NoOutputDeviceMeansNoDeviceDescribed) {
    // A driver that does not exist, and ALSA with a configuration naming no card.
    tmp.write("alsa.conf", "");
    const std::vector<std::pair<std::string, std::string>> machines = {{"no-such-driver", ""},
                                                                       {"alsa", tmp.file("alsa.conf")}};
    for (const auto& [driver, alsaConfig] : machines) {
        SCOPED_TRACE(driver);
        setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
        setenv("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);
        ASSERT_EQ(snd_startup(), 1);
        EXPECT_EQ(snd_device_count(), 0);
        EXPECT_EQ(snd_init_device(1), 0);
        EXPECT_TRUE(snd_last_error == BASS_ERROR_DEVICE || snd_last_error == BASS_ERROR_DRIVER) << snd_error_text();
        EXPECT_EQ(snd_latency_samples, 0);
        snd_shutdown();
    }
    unsetenv("ALSA_CONFIG_PATH");
}

TEST_F(RealLibrary, OutputIsTheDecodedMusicBitForBitAndLoops) {
    const std::string ogg = soundtest::encodeOgg(44100, 2, 22050, stereoTone);
    const std::vector<int16_t> music = soundtest::decodeOgg(ogg);
    ASSERT_EQ(music.size(), 22050u * 2);
    openMusic(ogg);
    EXPECT_EQ(snd_length_ms(), 500);
    EXPECT_EQ(snd_api.BASS_ChannelGetLength(snd_stream), 88200u);

    snd_play();
    // Until the position has wrapped twice and gone on a little: the output
    // then holds two whole rounds of the music.
    const Clock::time_point started = Clock::now();
    int wraps = 0;
    for (uint64_t last = 0, p = 0; secondsSince(started) < 10 && (wraps < 2 || p < 88200 / 4); last = p) {
        sleepMs(10);
        p = position();
        if (p < last) ++wraps;
    }
    const std::vector<int16_t> out = output();

    const size_t start = firstNonSilentFrame(out) - firstNonSilentFrame(music);
    ASSERT_GE(out.size(), (start * 2) + music.size() * 2 + 8820) << "less than two rounds written";
    // Two whole rounds, the second straight after the first.
    for (size_t round = 0; round < 2; ++round) {
        const int16_t* played = out.data() + start * 2 + round * music.size();
        EXPECT_EQ(std::memcmp(played, music.data(), music.size() * 2), 0) << "round " << round;
    }
}

TEST_F(RealLibrary, PositionIsTheOutputLessWhatWaitsInItsBuffersAndWraps) {
    openMusic(soundtest::encodeOgg(44100, 2, 44100, stereoTone));  // one second
    snd_play();
    std::vector<Reading> readings;
    uint64_t last = 0;
    bool wrapped = false;
    // Until a second and a half of output: the position has wrapped by then.
    while (outputBytes() < 1.5 * kBytesPerSecond + 4 * kBytesPerSecond / 10) {
        ASSERT_FALSE(late()) << "the output stopped at " << outputBytes() << " bytes";
        const Reading r = read();
        ASSERT_EQ(r.position % 4, 0u);
        if (r.position < last) wrapped = true;
        if (!wrapped) readings.push_back(r);
        last = r.position;
        sleepMs(5);
    }
    EXPECT_TRUE(wrapped);
    const std::vector<int16_t> out = output();
    const uint64_t start = firstNonSilentFrame(out) * 4;
    ASSERT_LT(start, out.size() * 2);
    expectHeardPositions(readings, start);
    EXPECT_GT(readings.back().position, 0.5 * kBytesPerSecond);
}

TEST_F(RealLibrary, SeekAlignsDownAndPauseHoldsThePosition) {
    openMusic(soundtest::encodeOgg(44100, 2, 44100, stereoTone));
    EXPECT_EQ(snd_api.BASS_ChannelSetPosition(snd_stream, 1001), 1);
    EXPECT_EQ(position(), 1000u);
    EXPECT_EQ(snd_api.BASS_ChannelSetPosition(snd_stream, 176400), 0);
    EXPECT_EQ(snd_api.BASS_ErrorGetCode(), BASS_ERROR_POSITION);
    snd_seek_ms(250);
    EXPECT_EQ(position(), 44100u);
    EXPECT_EQ(snd_position_samples(), 11025 + 882);

    snd_play();
    ASSERT_TRUE(waitForOutput(0.3)) << "the output stopped at " << outputBytes() << " bytes";
    snd_pause();
    const uint64_t held = position();
    EXPECT_GT(held, 44100u);
    ASSERT_TRUE(waitForOutput(0.2)) << "the output stopped at " << outputBytes() << " bytes";
    EXPECT_EQ(position(), held);
    snd_play();
    // Played again, it carries on from where it was held, never before it.
    const uint64_t from = outputBytes();
    uint64_t now = held;
    while (now == held && outputBytes() < from + kBytesPerSecond / 2) {
        ASSERT_FALSE(late()) << "the output stopped at " << outputBytes() << " bytes";
        ASSERT_GE(now = position(), held);
        sleepMs(5);
    }
    EXPECT_GT(now, held);
}

TEST_F(RealLibrary, MonoAtHalfTheRatePlaysAtTheRightSpeed) {
    // One second of a 441 Hz tone at 22050 Hz, one channel.
    openMusic(soundtest::encodeOgg(22050, 1, 22050, [](long f, int) {
        return static_cast<float>(0.5 * std::sin(2 * kPi * 441.0 * f / 22050.0));
    }));
    EXPECT_EQ(snd_api.BASS_ChannelGetLength(snd_stream), 176400u);
    EXPECT_EQ(snd_length_ms(), 1000);
    snd_play();
    std::vector<Reading> readings;
    while (outputBytes() < 0.8 * kBytesPerSecond) {
        ASSERT_FALSE(late()) << "the output stopped at " << outputBytes() << " bytes";
        readings.push_back(read());
        sleepMs(5);
    }
    const std::vector<int16_t> out = output();
    // The position keeps pace with the output, so it runs at the output's rate.
    expectHeardPositions(readings, firstNonSilentFrame(out) * 4);

    // Half a second of the tone from where it starts: both sides the same,
    // and 441 periods a second, so about 441 sign changes.
    size_t from = firstNonSilentFrame(out) + 2205;
    ASSERT_GE(out.size(), (from + 22050) * 2);
    int changes = 0;
    for (size_t f = from; f < from + 22050; ++f) {
        ASSERT_EQ(out[f * 2], out[f * 2 + 1]);
        if ((out[f * 2] < 0) != (out[(f + 1) * 2] < 0)) ++changes;
    }
    EXPECT_NEAR(changes, 441, 5);
}

TEST_F(RealLibrary, MemoryStreamFindsItsOwnEnd) {
    std::string ogg = soundtest::encodeOgg(44100, 2, 30000, stereoTone);
    ASSERT_EQ(snd_startup(), 1);
    ASSERT_EQ(snd_init_device(1), 1);
    const size_t size = ogg.size();
    ogg += "trailing bytes that are not part of the stream";
    ASSERT_EQ(snd_open_memory(ogg.data()), 1);
    EXPECT_EQ(snd_api.BASS_ChannelGetLength(snd_stream), 120000u);
    const uint32_t sized = snd_api.BASS_StreamCreateFile(1, ogg.data(), 0, size, 0);
    ASSERT_NE(sized, 0u);
    EXPECT_EQ(snd_api.BASS_ChannelGetLength(sized), 120000u);
}

TEST_F(RealLibrary, ErrorCodes) {
    ASSERT_EQ(snd_startup(), 1);
    auto& a = snd_api;
    EXPECT_EQ(a.BASS_StreamCreateFile(0, "/nonexistent.ogg", 0, 0, 4), 0u);
    EXPECT_EQ(a.BASS_ErrorGetCode(), BASS_ERROR_INIT);
    ASSERT_EQ(snd_init_device(1), 1);
    EXPECT_EQ(a.BASS_Init(1, 44100, 0, nullptr, nullptr), 0);
    EXPECT_EQ(a.BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
    EXPECT_EQ(a.BASS_StreamCreateFile(0, tmp.file("nonexistent.ogg").c_str(), 0, 0, 4), 0u);
    EXPECT_EQ(a.BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
    tmp.write("noise.ogg", "this is not an Ogg file at all");
    EXPECT_EQ(a.BASS_StreamCreateFile(0, tmp.file("noise.ogg").c_str(), 0, 0, 4), 0u);
    EXPECT_EQ(a.BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
    EXPECT_EQ(a.BASS_ChannelGetPosition(0), 0u);
    EXPECT_EQ(a.BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_EQ(a.BASS_ChannelPlay(12345, 0), 0);
    EXPECT_LT(a.BASS_ChannelBytes2Seconds(12345, 4), 0.0);
    EXPECT_EQ(a.BASS_GetConfig(99), ~0u);
    EXPECT_EQ(a.BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
}

TEST_F(RealLibrary, LeavesCtrlCAndSigtermToTheirDefaultActions) {
    // As in a program started from a terminal, whatever started this test.
    struct sigaction inherited[2] {};
    const int signals[2] = {SIGINT, SIGTERM};
    for (int i = 0; i < 2; ++i) ASSERT_EQ(sigaction(signals[i], nullptr, &inherited[i]), 0);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    ASSERT_EQ(snd_startup(), 1);  // starts SDL's audio
    ASSERT_EQ(snd_init_device(1), 1);
    for (int i = 0; i < 2; ++i) {
        struct sigaction now {};
        ASSERT_EQ(sigaction(signals[i], nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << strsignal(signals[i]);
        sigaction(signals[i], &inherited[i], nullptr);
    }
}

TEST_F(RealLibrary, OnlyRegularFilesAreReadAndNothingIsReadWholeFirst) {
    ASSERT_EQ(snd_startup(), 1);
    ASSERT_EQ(snd_init_device(1), 1);
    ASSERT_EQ(mkfifo(tmp.file("fifo.ogg").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(tmp.file("dir.ogg").c_str(), 0700), 0);
    // 3 GiB that is not Ogg, without the disk space: a sparse file.
    ASSERT_EQ(truncate((tmp.write("big.ogg", "NotOgg"), tmp.file("big.ogg")).c_str(), 3LL << 30), 0);
    const std::vector<std::pair<std::string, int>> cases = {
        {"fifo.ogg", BASS_ERROR_FILEOPEN}, {"dir.ogg", BASS_ERROR_FILEOPEN}, {"big.ogg", BASS_ERROR_FILEFORM}};
    for (const auto& [name, error] : cases) {
        // A FIFO without a writer would block forever if it were opened for reading.
        EXPECT_EQ(snd_open_file(tmp.file(name).c_str()), 0) << name;
        EXPECT_EQ(snd_last_error, error) << name << ": " << snd_error_text();
        EXPECT_EQ(snd_stream, 0u) << name;
    }
}

TEST_F(RealLibrary, DiskDriverWithoutDelayIsPacedToRealTime) {
    // SDL's disk driver then writes as fast as it is fed: the library alone
    // keeps the pace. It hands its first buffer at once and each later one no
    // earlier than its due time counted from the first, which comes after the
    // device was opened. So the music written is never more than the time since
    // then, plus that first buffer, however late anything runs. Before the
    // library hands anything SDL writes silence of its own, unpaced, while the
    // device is still paused; the music is counted from its first byte instead.
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    const std::string ogg = soundtest::encodeOgg(44100, 2, 2 * 44100, stereoTone);
    const Clock::time_point opened = Clock::now();
    openMusic(ogg);
    snd_play();
    struct Look {
        uint64_t bytes;  // output written
        double seconds;  // since the device was opened, taken after the bytes
    };
    std::vector<Look> looks;
    // Until a second of the music has been heard, or it wrapped: the last look
    // then sees at least that much written.
    for (uint64_t last = 0;; sleepMs(5)) {
        const uint64_t p = position();
        const uint64_t bytes = outputBytes();
        looks.push_back({bytes, secondsSince(opened)});
        if (p >= kBytesPerSecond || p < last) break;
        ASSERT_FALSE(late()) << "the position stopped at " << p;
        last = p;
    }
    const std::vector<int16_t> out = output();
    const uint64_t musicFrom = 4 * (firstNonSilentFrame(out) - firstNonSilentFrame(soundtest::decodeOgg(ogg)));
    ASSERT_LT(musicFrom, out.size() * 2);
    EXPECT_GE(out.size() * 2 - musicFrom, kBytesPerSecond) << "less than a second of the music written";
    const double firstBuffer = snd_update_ms / 1000.0;
    for (const Look& look : looks) {
        if (look.bytes <= musicFrom) continue;
        const double written = static_cast<double>(look.bytes - musicFrom) / kBytesPerSecond;
        EXPECT_LE(written, look.seconds + firstBuffer) << look.seconds << " s after the device was opened";
    }
}

namespace {

// A sweep from 200 + 90 * channel Hz upward by 400 Hz a second: no stretch
// of it looks like another, so music from the wrong time cannot pass for it.
float sweep(double seconds, int channel) {
    const double f0 = 200.0 + 90.0 * channel;
    return static_cast<float>(0.5 * std::sin(2 * kPi * (f0 * seconds + 200.0 * seconds * seconds)));
}

// How six channels (Vorbis order: front left, centre, front right, rear left,
// rear right, LFE) reach stereo, as the library's mixer documents it: each
// side takes its front and rear channel whole and the centre at -3 dB, leaves
// out the LFE, and is divided by the sum of its weights, so that a sound on
// every channel at once keeps its level. Beyond eight channels Vorbis defines
// no layout, and each side takes every channel alike.
constexpr double kCentre = 0.70710678118654752;
constexpr std::array<double, 6> kSixToLeft = {1, kCentre, 0, 1, 0, 0};
constexpr std::array<double, 6> kSixToRight = {0, kCentre, 1, 0, 1, 0};

// Frame f of a link as the output should carry it, before resampling.
std::array<double, 2> stereoFrame(const soundtest::DecodedLink& link, size_t f) {
    const int16_t* x = link.samples.data() + f * static_cast<size_t>(link.channels);
    if (link.channels == 1) return {double(x[0]), double(x[0])};
    if (link.channels == 2) return {double(x[0]), double(x[1])};
    double l = 0, r = 0, sumL = 0, sumR = 0;
    for (int c = 0; c < link.channels; ++c) {
        const double toLeft = link.channels == 6 ? kSixToLeft[c] : 1, toRight = link.channels == 6 ? kSixToRight[c] : 1;
        l += toLeft * x[c];
        r += toRight * x[c];
        sumL += toLeft;
        sumR += toRight;
    }
    return {l / sumL, r / sumR};
}

// The file decoded on its own, heard at a time in seconds: the link playing
// then, its frames interpolated to the moment.
std::array<double, 2> heardAt(const std::vector<soundtest::DecodedLink>& links, double seconds) {
    for (const soundtest::DecodedLink& link : links) {
        const size_t frames = link.samples.size() / static_cast<size_t>(link.channels);
        const double at = seconds * link.rate;
        if (at >= static_cast<double>(frames) && &link != &links.back()) {
            seconds -= static_cast<double>(frames) / link.rate;
            continue;
        }
        const size_t f = std::min(static_cast<size_t>(std::max(at, 0.0)), frames - 1);
        const double w = std::clamp(at - static_cast<double>(f), 0.0, 1.0);
        const auto a = stereoFrame(link, f), b = stereoFrame(link, std::min(f + 1, frames - 1));
        return {a[0] + w * (b[0] - a[0]), a[1] + w * (b[1] - a[1])};
    }
    return {0, 0};
}

}  // namespace

TEST_F(RealLibrary, FilesOfOtherRatesChannelsAndChainsSeekAndPlayLikeTheirOwnDecoding) {
    struct Link {
        int rate, channels;
        long frames;
        std::function<float(double seconds, int channel)> sound;
    };
    struct Case {
        const char* name;
        std::vector<Link> links;  // two: a chained file
        std::vector<int> seeks;   // ms
    };
    // Many channels: a turn of the sweep on each channel, then on all at
    // once. Of six, the LFE's turn comes out silent, as the mix leaves it out;
    // the seek 10 ms before its end shows that, and the sweep on all channels
    // coming out at its own level, not clipped.
    const auto oneChannelAtATime = [](int channels, double turnSeconds) {
        return [channels, turnSeconds](double seconds, int channel) {
            const int turn = static_cast<int>(seconds / turnSeconds);
            return turn == channel || turn >= channels ? 1.6f * sweep(seconds, 0) : 0.0f;
        };
    };
    const std::vector<Case> cases = {
        {"22050 Hz, one channel", {{22050, 1, 22050, sweep}}, {0, 370, 760}},
        {"48000 Hz, two channels", {{48000, 2, 48000, sweep}}, {250, 640}},
        {"48000 Hz, six channels, one at a time, then all",
         {{48000, 6, 8 * 7200, oneChannelAtATime(6, 0.15)}},
         {70, 220, 370, 520, 670, 890, 970}},
        {"48000 Hz, nine channels, one at a time, then all",
         {{48000, 9, 8 * 7200, oneChannelAtATime(9, 0.1)}},
         {50, 350, 650, 850, 950}},
        {"a chain of 44100 Hz stereo and 22050 Hz mono",
         {{44100, 2, 22050, sweep}, {22050, 1, 11025, sweep}},
         {300, 500, 760}},
    };
    // The first 20 ms after the seek, and 20 ms from 200 ms on: the music
    // keeps time with the position from there.
    constexpr size_t kCompared = 882;
    constexpr std::array<size_t, 2> kWindows = {0, 8820};
    constexpr double kShift = 2;  // frames the resampling may move the music by
    constexpr double kFull = 32768.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ogg;
        double seconds = 0;
        for (size_t i = 0; i < c.links.size(); ++i) {
            const Link& l = c.links[i];
            ogg += soundtest::encodeOgg(
                l.rate, l.channels, l.frames, [&l](long f, int ch) { return l.sound(double(f) / l.rate, ch); },
                1234 + static_cast<int>(i));
            seconds += static_cast<double>(l.frames) / l.rate;
        }
        const std::vector<soundtest::DecodedLink> decoded = soundtest::decodeOggLinks(ogg);
        ASSERT_EQ(decoded.size(), c.links.size());

        HandedBuffers handed;
        ASSERT_TRUE(handed.ready()) << "the library exports no table of SDL calls";
        ASSERT_NO_FATAL_FAILURE(openMusic(ogg));
        EXPECT_EQ(snd_api.BASS_ChannelGetLength(snd_stream), static_cast<uint64_t>(seconds * kBytesPerSecond));
        EXPECT_EQ(snd_length_ms(), static_cast<int>(seconds * 1000));

        for (int t : c.seeks) {
            SCOPED_TRACE(testing::Message() << "seek to " << t << " ms");
            const size_t frames = kWindows.back() + kCompared;
            ASSERT_LE(t * 44.1 + frames, seconds * 44100) << "the windows compared end after the music";
            const size_t from = handed.count();
            snd_seek_ms(t);
            EXPECT_EQ(position(), static_cast<uint64_t>(t * 176.4)) << snd_api.BASS_ErrorGetCode();
            snd_play();
            std::vector<int16_t> out;
            for (const Clock::time_point started = Clock::now();
                 (out = handed.soundAfter(from)).size() < frames * 2 && secondsSince(started) < 10;)
                sleepMs(5);
            snd_pause();
            ASSERT_GE(out.size(), frames * 2) << "less music than that handed to the output in 10 s";

            for (size_t window : kWindows) {
                SCOPED_TRACE(testing::Message() << "output frames from " << window);
                const int16_t* got = out.data() + window * 2;
                // The output against the file's own decoding, at the shift that
                // fits best: what of the output is not the music, against the music.
                const auto heardFrom = [&](double shift) {
                    std::vector<double> want;
                    for (size_t f = window; f < window + kCompared; ++f)
                        for (double v : heardAt(decoded, t / 1000.0 + (static_cast<double>(f) + shift) / 44100))
                            want.push_back(v);
                    return want;
                };
                double misfit = 1e9, bestShift = 0;
                for (double shift = -kShift; shift <= kShift; shift += 0.25) {
                    const std::vector<double> want = heardFrom(shift);
                    double error = 0, music = 0;
                    for (size_t i = 0; i < want.size(); ++i) {
                        error += (got[i] - want[i]) * (got[i] - want[i]);
                        music += want[i] * want[i];
                    }
                    if (std::sqrt(error / std::max(music, 1.0)) < misfit)
                        misfit = std::sqrt(error / std::max(music, 1.0)), bestShift = shift;
                }
                EXPECT_LT(misfit, 0.02) << "at a shift of " << bestShift << " frames";

                // Each side at its share of the level: never clipped, silent
                // only where no channel reaches it.
                const std::vector<double> want = heardFrom(bestShift);
                for (int side = 0; side < 2; ++side) {
                    double level = 0, share = 0;
                    bool clipped = false;
                    for (size_t f = 0; f < kCompared; ++f) {
                        const int16_t v = got[f * 2 + side];
                        level += double(v) * v;
                        share += want[f * 2 + side] * want[f * 2 + side];
                        clipped = clipped || v == 32767 || v == -32768;
                    }
                    level = std::sqrt(level / kCompared) / kFull;
                    share = std::sqrt(share / kCompared) / kFull;
                    EXPECT_FALSE(clipped) << "side " << side;
                    if (share < 0.001)
                        EXPECT_LT(level, 0.001) << "side " << side << " should be silent";
                    else
                        EXPECT_NEAR(level / share, 1.0, 0.05)
                            << "side " << side << " at " << level << " of full scale, not " << share;
                }
            }

            // The buffer the pause may have caught mid-way, then silence: the next seek's music starts after it.
            const size_t paused = handed.count();
            while (handed.count() < paused + 2) {
                ASSERT_FALSE(late()) << "no buffer handed to the output after the pause";
                sleepMs(5);
            }
        }
        snd_shutdown();
    }
}

namespace {

// Music that holds up the next call the test arms for, for seconds, as a
// decoder would while it opens a link, sets it up, seeks or reads. Each
// frame tells its own place: left 1 + m % 30000, right 1 + m / 30000 for
// frame m, never silence, so the output says which frame was heard where.
class HeldUpMusic final : public audio::Music {
public:
    enum Call { kRead, kSeek };
    static constexpr double kHoldSeconds = 2.0;
    static constexpr uint64_t kFrames = 10 * 44100;
    struct Control {
        std::atomic<int> armed{-1};  // the next call of this kind is held up
        std::atomic<bool> inside{false};
        std::atomic<int> held{0};  // calls held up that have returned
        std::atomic<bool> destroyed{false}, destroyedInside{false}, destroyedByTest{false};
    };
    static inline Control* control = nullptr;
    static inline std::thread::id testThread;

    ~HeldUpMusic() override {
        control->destroyedInside = control->inside.load();
        control->destroyedByTest = std::this_thread::get_id() == testThread;
        control->destroyed = true;
    }
    uint64_t lengthFrames() const override { return kFrames; }
    size_t read(int16_t* out, size_t frames) override {
        // Where a decoder opens its link, its first read after a move.
        holdUp(kRead);
        const size_t n = static_cast<size_t>(std::min<uint64_t>(frames, kFrames - frame_));
        for (size_t i = 0; i < n; ++i, ++frame_) {
            out[i * 2] = static_cast<int16_t>(1 + frame_ % 30000);
            out[i * 2 + 1] = static_cast<int16_t>(1 + frame_ / 30000);
        }
        return n;
    }
    bool seek(uint64_t frame) override {
        holdUp(kSeek);
        if (frame >= kFrames) return false;
        frame_ = frame;
        return true;
    }

    static std::unique_ptr<audio::Music> make(std::unique_ptr<audio::Source>, audio::OpenError&) {
        return std::make_unique<HeldUpMusic>();
    }

private:
    void holdUp(Call call) {
        int armed = call;
        if (!control->armed.compare_exchange_strong(armed, -1)) return;
        control->inside = true;
        std::this_thread::sleep_for(std::chrono::duration<double>(kHoldSeconds));
        control->inside = false;
        ++control->held;
    }
    uint64_t frame_ = 0;
};

}  // namespace

// Whatever the decoder does, and however long it takes, the output and the
// clock go on: the position moves with the output in real time, over
// silence where the music is not decoded yet, and the music comes back at
// the place the clock has reached, never late; reading the position, moving
// it and freeing the stream or the library return at once.
TEST_F(RealLibrary, ADecoderHeldUpForSecondsHoldsNeitherTheClockNorThePositionNorFreeing) {
    HeldUpMusic::Control control;
    HeldUpMusic::control = &control;
    HeldUpMusic::testThread = std::this_thread::get_id();
    Swapped<audio::MusicMaker> maker(audio::kMusicMakerSymbol, [](audio::MusicMaker) -> audio::MusicMaker {
        return HeldUpMusic::make;
    });
    ASSERT_TRUE(maker.ready()) << "the library exports no music maker";
    // Far less than a hold, and more than a busy machine keeps a thread waiting.
    const double prompt = HeldUpMusic::kHoldSeconds / 4;

    control.armed = HeldUpMusic::kRead;  // the first read, which a decoder opens its first link for
    ASSERT_NO_FATAL_FAILURE(openMusic("not read by the stand-in"));
    ASSERT_EQ(snd_api.BASS_ChannelGetLength(snd_stream), HeldUpMusic::kFrames * 4);
    const uint64_t playedAt = outputBytes();
    snd_play();

    struct Look {
        Reading r;
        int segment;  // 0 before the seek, 1 after it
    };
    std::vector<Look> looks;
    double slowest = 0;
    int segment = 0;
    // Looks at the position until the held-up call returns and half a second of output follows.
    const auto followHold = [&](int held) {
        uint64_t until = UINT64_MAX;
        while (outputBytes() < until) {
            if (late()) return false;
            Reading r;
            r.before = outputBytes();
            const Clock::time_point asked = Clock::now();
            r.position = position();
            slowest = std::max(slowest, secondsSince(asked));
            r.after = outputBytes();
            looks.push_back({r, segment});
            if (until == UINT64_MAX && control.held == held) until = r.after + static_cast<uint64_t>(kBytesPerSecond / 2);
            sleepMs(5);
        }
        return true;
    };
    ASSERT_TRUE(followHold(1)) << "the output stopped at " << outputBytes() << " bytes";

    control.armed = HeldUpMusic::kSeek;
    const uint64_t seekedAt = outputBytes();
    const uint64_t seekTo = 5 * 176400;
    Clock::time_point asked = Clock::now();
    ASSERT_EQ(snd_api.BASS_ChannelSetPosition(snd_stream, seekTo), 1);
    EXPECT_LT(secondsSince(asked), prompt) << "seeking waited for the decoder";
    segment = 1;
    ASSERT_TRUE(followHold(2)) << "the output stopped at " << outputBytes() << " bytes";

    control.armed = HeldUpMusic::kRead;
    ASSERT_TRUE(followHold(3)) << "the output stopped at " << outputBytes() << " bytes";

    // Freed while the decoder is held up in a read: the music is freed on the
    // decoder's thread once the read returns.
    control.armed = HeldUpMusic::kRead;
    while (!control.inside) {
        ASSERT_FALSE(late()) << "the armed read never came";
        sleepMs(1);
    }
    const uint64_t freedAt = outputBytes();
    asked = Clock::now();
    ASSERT_EQ(snd_api.BASS_StreamFree(snd_stream), 1);
    EXPECT_LT(secondsSince(asked), prompt) << "freeing the stream waited for the decoder";
    snd_stream = 0;
    while (!control.destroyed) {
        ASSERT_FALSE(late()) << "the music was never freed";
        sleepMs(1);
    }
    EXPECT_FALSE(control.destroyedInside) << "the music was freed while a call was inside it";
    EXPECT_FALSE(control.destroyedByTest) << "the music was freed on the thread that freed the stream";

    // And the library freed while another stream's decoder is held up in its first read.
    control.destroyed = false;
    control.armed = HeldUpMusic::kRead;
    ASSERT_NE(snd_api.BASS_StreamCreateFile(0, tmp.file("music.ogg").c_str(), 0, 0, 4), 0u);
    while (!control.inside) {
        ASSERT_FALSE(late()) << "the armed read never came";
        sleepMs(1);
    }
    asked = Clock::now();
    EXPECT_EQ(snd_api.BASS_Free(), 1);
    // SDL's closing of the device waits for its thread, a few periods (0.1 s).
    EXPECT_LT(secondsSince(asked), prompt) << "freeing the library waited for the decoder";
    const std::vector<int16_t> out = output();
    while (!control.destroyed) {
        ASSERT_FALSE(late()) << "the music was never freed";
        sleepMs(1);
    }
    EXPECT_LT(slowest, prompt) << "the slowest reading of the position, in s";

    // Each stretch of the output between moves: the music in it is heard at
    // one offset from the output, the one the position keeps.
    const int64_t period = static_cast<int64_t>(snd_update_ms * 44.1f);
    const struct {
        int64_t begin, end;  // output frames
        uint64_t asked, from;  // output when the run was asked for, and the position it starts from
    } stretches[2] = {{0, static_cast<int64_t>(seekedAt / 4), playedAt, 0},
                      {static_cast<int64_t>(seekedAt / 4) + 2 * period, static_cast<int64_t>(freedAt / 4), seekedAt, seekTo}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(testing::Message() << "stretch " << i);
        const auto& s = stretches[i];
        ASSERT_LE(static_cast<size_t>(s.end) * 2, out.size());
        std::optional<int64_t> offset;  // output frame less music frame
        int64_t lastHeard = -1;
        size_t wrong = 0;
        for (int64_t o = s.begin; o < s.end; ++o) {
            const int16_t l = out[o * 2], r = out[o * 2 + 1];
            if (l == 0 && r == 0) continue;
            const int64_t m = (l - 1) + int64_t{30000} * (r - 1);
            if (!offset) offset = o - m;
            if (o - m != *offset) ++wrong;
            lastHeard = o;
        }
        ASSERT_TRUE(offset) << "no music heard";
        EXPECT_EQ(wrong, 0u) << "frames heard at another offset than the first, " << *offset;
        EXPECT_GT(lastHeard, s.end - 4 * period) << "the music did not come back after the last hold";
        std::optional<uint64_t> moved;  // output when the position was first seen moving
        for (const Look& look : looks) {
            if (look.segment != i || look.r.position <= s.from) continue;
            if (!moved) moved = look.r.before;
            SCOPED_TRACE(testing::Message() << "position " << look.r.position << ", output " << look.r.before << ".."
                                            << look.r.after);
            const int64_t heardAt = static_cast<int64_t>(look.r.position / 4) + *offset;  // output frame
            EXPECT_LE(heardAt, static_cast<int64_t>(look.r.after / 4));
            EXPECT_GE(heardAt + 3 * period, static_cast<int64_t>(look.r.before / 4));
        }
        // The run starts with the music decoded, or after a quarter of a
        // second over silence: never after the held-up decoder.
        ASSERT_TRUE(moved) << "the position never moved";
        EXPECT_LT(*moved, s.asked + static_cast<uint64_t>(kBytesPerSecond / 2)) << "the clock waited for the decoder";
    }
}
