/*
 * Tests the native sound layer against a double of the audio library. The double is steered by
 * TV_BASS_* environment variables and a control file, and it records each call it receives as a
 * text line that calls() reads back. Each test sets the double's answers, drives the snd_
 * functions, and checks the calls made and the numbers derived from the answers. Covered here: the
 * version and device checks at startup, latency from the update period, position and seek
 * conversions at 176,400 bytes a second, the order of play, pause and shutdown calls, the double's
 * own clock, and how the loader handles missing or malformed library files.
 */
#include "sound/native_sound.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "double_fixture.h"

using namespace sound::native;
using soundtest::WithDouble;

namespace {

// True when the exact line appears anywhere in the recorded calls; order and repeats are ignored.
bool seen(const std::vector<std::string>& calls, const std::string& line) {
    return std::find(calls.begin(), calls.end(), line) != calls.end();
}

}  // namespace

// Only the upper half of the version word must be 0x0203: 0x0203ffff passes because the low half
// is ignored, while 0x0204, 0x0202 and 0x1203 make startup return 0 and leave no devices counted.
TEST_F(WithDouble, VersionTestLooksAtTheUpperSixteenBitsOnly) {
    struct Case {
        const char* word;
        int result;
        int devices;
    } cases[] = {{"0x02030000", 1, 1}, {"0x0203ffff", 1, 1}, {"0x02040000", 0, 0},
                 {"0x02020000", 0, 0}, {"0x12030000", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        setenv("TV_BASS_VERSION", c.word, 1);
        // Reset before each startup so that a refused one is seen to leave zero devices rather
        // than the count from the previous case.
        snd_num_devices = 0;
        EXPECT_EQ(snd_startup(), c.result);
        EXPECT_EQ(snd_device_count(), c.devices);
        snd_shutdown();
    }
}

// Device numbers start at 1; with two descriptions, asking for 3 gets none and ends the count at
// 2, and neither 0 nor 4 is ever asked about.
TEST_F(WithDouble, DevicesAreCountedFromOneUntilOneHasNoDescription) {
    setenv("TV_BASS_DEVICES", "Speakers;Headphones", 1);
    ASSERT_EQ(snd_startup(), 1);
    EXPECT_EQ(snd_device_count(), 2);
    const auto asked = calls();
    EXPECT_TRUE(seen(asked, "GetDeviceDescription 3"));
    EXPECT_FALSE(seen(asked, "GetDeviceDescription 0"));
    EXPECT_FALSE(seen(asked, "GetDeviceDescription 4"));
    EXPECT_STREQ(snd_device_name(2), "Headphones");
    // A number past the counted devices gives an empty name.
    EXPECT_STREQ(snd_device_name(3), "");
    snd_shutdown();

    // An empty description list gives zero devices while startup still succeeds.
    setenv("TV_BASS_DEVICES", "", 1);
    snd_num_devices = 0;
    ASSERT_EQ(snd_startup(), 1);
    EXPECT_EQ(snd_device_count(), 0);
    snd_shutdown();

    // A library that describes every number it is asked about.
    setenv("TV_BASS_DEVICES", "*", 1);
    ASSERT_EQ(snd_startup(), 1);
    // When every number is described, the count stops at kMaxDevices without asking about the one
    // after it.
    EXPECT_EQ(snd_device_count(), kMaxDevices);
    EXPECT_FALSE(seen(calls(), "GetDeviceDescription " + std::to_string(kMaxDevices + 1)));
}

TEST_F(WithDouble, InitialisationDerivesTheLatencyFromTheUpdatePeriod) {
    ASSERT_EQ(snd_startup(), 1);
    forgetCalls();
    ASSERT_EQ(snd_init_device(1), 1);
    // Device 1 is opened at 44,100 Hz with flags 0.
    EXPECT_EQ(calls().front(), "Init 1 44100 0");
    EXPECT_EQ(snd_buffer_ms, 500.0f);
    EXPECT_EQ(snd_update_ms, 100.0f);
    // The latency is half the update period in frames: 44,100 × 100 ms / 2000 = 2205.
    EXPECT_EQ(snd_latency_samples, 2205);

    // At the very start of playback the clock already shows half the period.
    setenv("TV_BASS_POSITION_BYTES", "0", 1);
    ASSERT_EQ(snd_open_file("/music/zaj2.ogg"), 1);
    // 2205 frames at 44,100 Hz is 50 ms.
    EXPECT_EQ(snd_position_samples(), 2205);
    EXPECT_EQ(snd_position_ms(), 50.0f);

    setenv("TV_BASS_UPDATE_MS", "45", 1);  // 992.25 frames, truncated
    ASSERT_EQ(snd_init_device(1), 1);
    EXPECT_EQ(snd_latency_samples, 992);
}

TEST_F(WithDouble, FailedInitialisationKeepsTheErrorAndNoLatency) {
    // Init fails with code 42: the code is kept in snd_last_error, its text is the generic one,
    // and the latency and update period stay zero.
    setenv("TV_BASS_INIT", "0", 1);
    setenv("TV_BASS_INIT_ERROR", "42", 1);
    ASSERT_EQ(snd_startup(), 1);
    EXPECT_EQ(snd_init_device(1), 0);
    EXPECT_EQ(snd_last_error, 42);
    EXPECT_STREQ(snd_error_text(), "unknown audio library error");
    EXPECT_EQ(snd_latency_samples, 0);
    EXPECT_EQ(snd_update_ms, 0.0f);
}

TEST_F(WithDouble, PositionArithmetic) {
    // An update period of 0 makes the latency zero, so the positions below come straight from the
    // byte counts at 4 bytes per frame.
    setenv("TV_BASS_UPDATE_MS", "0", 1);
    openStream();
    struct Case {
        const char* bytes;
        int samples;
        float ms;
        int msInt;
        double sec;
        float beats;
    } cases[] = {
        {"176400", 44100, 1000.0f, 1000, 1.0, 2.8333333f},
        {"176396", 44099, 999.97732f, 999, 0.0, 2.8332691f},
        {"0", 0, 0.0f, 0, 0.0, 0.0f},
        {"7", 1, 0.022675737f, 0, 0.0, 6.424792e-05f},                 // not a whole frame: cut down
        {"0x100000010", 4, 0.09070295f, 0, 0.0, 2.5699169e-04f},        // only the low 32 bits count
        {"0xfffffffc", 1073741823, 24347887.0f, 24347887, 24347.0, 68985.68f},
    };
    // In each case, frames = bytes / 4 with the remainder dropped, and ms = frames × 1000 /
    // 44,100. The seconds are truncated to whole ones, so 44,099 frames give 0 s, and beats =
    // frames × 2.8333333 / 44,100. Only the low 32 bits of the byte count are used, so 0x100000010
    // counts as 16 bytes, or 4 frames.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        setenv("TV_BASS_POSITION_BYTES", c.bytes, 1);
        EXPECT_EQ(snd_position_samples(), c.samples);
        EXPECT_FLOAT_EQ(snd_position_ms(), c.ms);
        EXPECT_EQ(snd_position_ms_int(), c.msInt);
        EXPECT_EQ(snd_position_sec(), c.sec);
        EXPECT_FLOAT_EQ(snd_position_beats(), c.beats);
    }
}

TEST_F(WithDouble, PositionIsRoundedToFloatOnlyOnce) {
    // 1234567 frames: the product in double is 27994.716553...; a float
    // product of float factors would differ in the last bit.
    setenv("TV_BASS_UPDATE_MS", "0", 1);
    openStream();
    // 1234567 frames at 4 bytes each.
    setenv("TV_BASS_POSITION_BYTES", std::to_string(1234567 * 4).c_str(), 1);
    EXPECT_EQ(snd_position_ms(), static_cast<float>(1234567 * 0.022675736961451247));
    EXPECT_EQ(snd_position_beats(), static_cast<float>(1234567 * 6.424792139077853e-05));
}

TEST_F(WithDouble, SeekConvertsMillisecondsToUnroundedBytes) {
    openStream();
    forgetCalls();
    // Each millisecond value becomes ms × 176.4 bytes with the fraction cut off: 1 gives 176, 7
    // gives 1234 (from 1234.8), and −1 gives −176, which wraps in 64 bits to 2^64 − 176.
    for (int ms : {1, 1000, 7, -1}) snd_seek_ms(ms);
    const std::string h = handle();
    EXPECT_EQ(calls(), (std::vector<std::string>{"ChannelSetPosition " + h + " 176",
                                                 "ChannelSetPosition " + h + " 176400",
                                                 "ChannelSetPosition " + h + " 1234",
                                                 "ChannelSetPosition " + h + " 18446744073709551440"}));
}

TEST_F(WithDouble, OpeningAsksForALoopingStreamAndItsLength) {
    setenv("TV_BASS_LENGTH_BYTES", "27237412", 1);  // 154.406... s
    ASSERT_EQ(snd_startup(), 1);
    ASSERT_EQ(snd_init_device(1), 1);
    forgetCalls();
    ASSERT_EQ(snd_open_file("/music/zaj2.ogg"), 1);
    // The first field, 0 here, is 1 for the memory stream below; the other fields are the same in
    // both.
    EXPECT_EQ(calls().front(), "StreamCreateFile 0 /music/zaj2.ogg 0 0 4");
    EXPECT_NE(snd_stream, 0u);
    // 27,237,412 bytes / 176.4 bytes per ms = 154,407.1, reported as 154407 ms.
    EXPECT_EQ(snd_length_ms(), 154407);

    forgetCalls();
    const char data[] = "OggS";
    ASSERT_EQ(snd_open_memory(data), 1);
    EXPECT_EQ(calls().front(), "StreamCreateFile 1 memory 0 0 4");
}

TEST_F(WithDouble, FailedOpenKeepsTheErrorAndStreamZeroStillReachesTheLibrary) {
    setenv("TV_BASS_OPEN", "0", 1);
    setenv("TV_BASS_OPEN_ERROR", "23", 1);
    ASSERT_EQ(snd_startup(), 1);
    ASSERT_EQ(snd_init_device(1), 1);
    // The failed open leaves the stream handle at 0 and keeps the code 23.
    EXPECT_EQ(snd_open_file("/nowhere.ogg"), 0);
    EXPECT_EQ(snd_stream, 0u);
    EXPECT_EQ(snd_last_error, 23);
    forgetCalls();
    // Play and pause are still passed to the library with handle 0 rather than skipped.
    snd_play();
    snd_pause();
    EXPECT_EQ(calls(), (std::vector<std::string>{"ChannelPlay 0 0", "ChannelPause 0"}));
    // The clock stands at the start, plus the latency offset.
    EXPECT_EQ(snd_position_samples(), 2205);
}

TEST_F(WithDouble, PlayNeverRestartsAndShutdownFreesTheStreamFirst) {
    openStream();
    forgetCalls();
    snd_play();
    snd_pause();
    snd_play();
    snd_shutdown();
    const std::string h = handle();
    // Play after a pause is sent with the same trailing 0 as the first play, and the stream is
    // freed before the library; afterwards the library pointer is null.
    EXPECT_EQ(calls(), (std::vector<std::string>{"ChannelPlay " + h + " 0", "ChannelPause " + h,
                                                 "ChannelPlay " + h + " 0", "StreamFree " + h, "Free"}));
    EXPECT_EQ(snd_library, nullptr);
}

TEST_F(WithDouble, TheDoublesClockRunsAtTheChosenSpeed) {
    setenv("TV_BASS_UPDATE_MS", "0", 1);
    setenv("TV_BASS_SPEED", "20", 1);
    openStream();
    // At least 100 ms pass between play and pause, however busy the machine,
    // and at most what was measured around them.
    const auto before = std::chrono::steady_clock::now();
    snd_play();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    snd_pause();
    const double playedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
    const float paused = snd_position_ms();
    // At speed 20, 100 ms of sleep give at least 2000 ms of position; the bound of 1900 leaves
    // room, and the upper bound is 20 times the measured wall time.
    EXPECT_GT(paused, 1900.0f);
    EXPECT_LE(paused, 20 * playedMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Once paused, the position no longer moves.
    EXPECT_EQ(snd_position_ms(), paused);

    // A control file steers a running program; its lines win over the environment.
    tmp.write("control", "TV_BASS_POSITION_MS=151000\n");
    setenv("TV_BASS_CONTROL", tmp.file("control").c_str(), 1);
    // The rewritten control file takes effect at the next position query.
    EXPECT_EQ(snd_position_ms(), 151000.0f);
    tmp.write("control", "TV_BASS_POSITION_MS=2000.5\n");
    EXPECT_NEAR(snd_position_ms(), 2000.5f, 0.03f);
}

// A hold stops the running clock where it stands, and lifted, the clock runs
// on from there; every read is counted with the position it answered.
TEST_F(WithDouble, TheDoublesClockStandsAtAHoldAndRunsOnFromThere) {
    setenv("TV_BASS_UPDATE_MS", "0", 1);
    setenv("TV_BASS_SPEED", "20", 1);
    setenv("TV_BASS_HOLD_MS", "1000", 1);
    setenv("TV_BASS_CONTROL", tmp.file("control").c_str(), 1);
    // The double writes its read count and the last position it answered, in bytes, to this file.
    setenv("TV_BASS_READS", tmp.file("reads").c_str(), 1);
    openStream();
    // Both waits together get the suite's patience: a clock that never
    // reaches the hold, or never runs on from it, fails the test.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::patienceSeconds);
    // Polls every 5 ms until the condition holds, and returns false once the shared deadline has
    // passed.
    const auto waitFor = [&](const auto& reached) {
        while (!reached()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    snd_play();
    ASSERT_TRUE(waitFor([] { return snd_position_ms() >= 1000.0f; }))
        << "the clock never reached the hold; it stands at " << snd_position_ms() << " ms";
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto lastHeld = std::chrono::steady_clock::now();
    // Held for 30 ms more, the position stays at exactly 1000 ms.
    EXPECT_EQ(snd_position_ms(), 1000.0f);
    unsigned long long reads = 0, position = 0;
    std::istringstream(tmp.read("reads")) >> reads >> position;
    EXPECT_GT(reads, 1u);
    // 1000 ms × 176.4 bytes per ms gives the 176,400 bytes answered; more than one read shows the
    // wait polled the held clock.
    EXPECT_EQ(position, 176400u);

    // An empty value lifts the hold.
    tmp.write("control", "TV_BASS_HOLD_MS=\n");
    float later = 0;
    ASSERT_TRUE(waitFor([&] { return (later = snd_position_ms()) > 1000.0f; }))
        << "the clock never ran on from the lifted hold; it stands at " << later << " ms";
    const double sinceMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lastHeld).count();
    // The clock may not have run further than 20 times the real time since the hold was last seen.
    EXPECT_LE(later, 1000.0 + 20 * sinceMs);
}

// The loader's failures end the process with a line on standard output.
namespace {
// Reads what the dying child wrote, since its standard output was sent to this file.
std::string stdoutOfDeath(const std::string& file) { return testsupport::readFile(file); }
}  // namespace

TEST_F(WithDouble, MissingOrCutOffLibraryIsFatal) {
    // Points the demo path at the temporary folder so the loader looks for the library there.
    files::demo_path::demoPathVar().write(tmp.path() + "/");
    const std::string whole = testsupport::readFile(std::string(TARVELON_BASS_DOUBLE_DIR) + kLibraryFile);
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "cut off" : "missing");
        // The first pass leaves the file absent; the second writes only its first 3000 bytes.
        if (present) tmp.write(kLibraryFile, whole.substr(0, 3000));
        // The child sends standard output to this file so the parent can read the fatal line; if
        // that redirect fails, abort gives an exit other than the expected code 1.
        const std::string out = tmp.file("stdout");
        // An exit, not the loader's SIGBUS.
        EXPECT_EXIT(
            {
                if (!std::freopen(out.c_str(), "w", stdout)) std::abort();
                snd_load_bass();
            },
            ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(stdoutOfDeath(out), "fatal error while loading bass.dll\n");
    }
}

// The whole library is taken; anything the loader would map past the file's
// end, or could not read as our kind of shared object, is refused.
TEST_F(WithDouble, OnlyAWholeLibraryFileIsLoaded) {
    if (sizeof(void*) != 8) GTEST_SKIP() << "the cases are made for 64-bit objects";
    const std::string whole = testsupport::readFile(std::string(TARVELON_BASS_DOUBLE_DIR) + kLibraryFile);
    Elf64_Ehdr header;
    ASSERT_GE(whole.size(), sizeof header);
    std::memcpy(&header, whole.data(), sizeof header);
    std::size_t loadEnd = 0, firstLoad = 0;
    // Walks the program headers from last to first, so firstLoad ends at the header of the first
    // loadable segment while loadEnd takes the furthest file end of any loadable segment.
    for (std::size_t i = header.e_phnum; i-- > 0;) {
        Elf64_Phdr segment;
        const std::size_t at = header.e_phoff + i * sizeof segment;
        std::memcpy(&segment, whole.data() + at, sizeof segment);
        if (segment.p_type != PT_LOAD) continue;
        loadEnd = std::max<std::size_t>(loadEnd, segment.p_offset + segment.p_filesz);
        firstLoad = at;
    }
    // Zero means no loadable segment was found, since each header offset is at least e_phoff.
    ASSERT_NE(firstLoad, 0u);
    ASSERT_LT(loadEnd, whole.size());  // section headers follow: cuts between are still loadable
    // Returns a copy of the library with n bytes at the offset overwritten and its size unchanged.
    auto changed = [&](std::size_t at, const void* bytes, std::size_t n) {
        std::string s = whole;
        s.replace(at, n, static_cast<const char*>(bytes), n);
        return s;
    };
    const unsigned char otherClass = ELFCLASS32;
    const std::uint64_t farOffset = ~std::uint64_t{0} - 16;  // p_offset + p_filesz wraps round
    // A program header size 8 bytes larger than Elf64_Phdr.
    const std::uint16_t foreignSize = sizeof(Elf64_Phdr) + 8;
    const struct {
        const char* name;
        std::string bytes;
        bool loadable;
    } cases[] = {
        {"whole", whole, true},
        {"cut where the last loadable segment ends", whole.substr(0, loadEnd), true},
        {"one byte short of that", whole.substr(0, loadEnd - 1), false},
        {"cut to 3000 bytes", whole.substr(0, 3000), false},
        {"cut inside the ELF header", whole.substr(0, sizeof header - 1), false},
        {"empty", "", false},
        {"text", "not a library\n", false},
        {"the other ELF class", changed(EI_CLASS, &otherClass, 1), false},
        {"program headers of another size", changed(offsetof(Elf64_Ehdr, e_phentsize), &foreignSize, 2), false},
        {"a segment offset near the top of the range",
         changed(firstLoad + offsetof(Elf64_Phdr, p_offset), &farOffset, 8), false},
    };
    // A file cut exactly at loadEnd is still loadable; one byte shorter is not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tmp.write("lib.so", c.bytes);
        EXPECT_EQ(libraryFileWhole(tmp.file("lib.so")), c.loadable);
    }
    // Only a regular file; a FIFO is refused at once rather than waited on.
    ASSERT_EQ(::mkdir(tmp.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(tmp.file("fifo").c_str(), 0600), 0);
    // A missing path is refused just as the folder and the FIFO are.
    for (const char* name : {"folder", "fifo", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(libraryFileWhole(tmp.file(name)));
    }
}

TEST_F(WithDouble, MissingEntryPointIsFatal) {
    // The partial double lacks BASS_SetDevice, so startup itself exits with that entry point
    // named.
    files::demo_path::demoPathVar().write(TARVELON_BASS_PARTIAL_DIR);
    const std::string out = tmp.file("stdout");
    EXPECT_EXIT(
        {
            if (!std::freopen(out.c_str(), "w", stdout)) std::abort();
            snd_startup();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(stdoutOfDeath(out), "fatal error while loading bass.dll: entry point BASS_SetDevice missing\n");
}
