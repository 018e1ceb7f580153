// Music files made to hurt the player: lengths that wrap, chains of tens of
// thousands of links, codebooks of millions of entries, set-ups and packets
// that ask for hundreds of MiB, links holding more than they say, rates no
// machine decodes in real time, pages scattered among junk, a file emptied
// and written again while it plays, and headers written over in place. Each is opened
// and played through the real library on SDL's disk driver, in a child of its
// own under a memory budget, so that a crash or a runaway allocation ends the
// child and not the suite. Either the library refuses the file with the
// error the row names, or its clock runs with the output from the first
// frame, across the loop, at a processor cost real-time playing can afford;
// freeing the stream returns at once.
//
// Stand-stills and costs are measured in the child's processor time and in
// the output the driver has written, never in wall time, so a busy machine
// only makes a row slower.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "files/demo_path.h"
#include "hostile_files.h"
#include "sound/native_sound.h"

#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_ASAN 1
#endif
#endif

using namespace sound::native;
using namespace soundtest::hostile;

namespace {

constexpr double kBytesPerSecond = 176400.0;
constexpr std::uint64_t kMiB = 1u << 20;

// What a child may take: resident memory in every build; in the plain build
// also its address space, so that an allocation past it fails inside the
// library (AddressSanitizer reserves terabytes of address space, so there
// only the resident memory is watched). A child playing ordinary music takes
// about 170 MiB of address space and 10 MiB resident; under AddressSanitizer
// up to 450 MiB resident, as freed memory is held back a while.
constexpr std::uint64_t kResidentBudget = 1024 * kMiB;
constexpr rlim_t kAddressSpace = 1024 * kMiB;

// AddressSanitizer makes the library's own code several times slower: 255
// channels mixed down then cost about as much processor time as the music
// lasts.
#ifdef HOSTILE_ASAN
constexpr double kSlowBuild = 4;
#else
constexpr double kSlowBuild = 1;
#endif

// Processor time the child may spend opening a file and freeing its stream.
constexpr double kOpenCpu = 10.0 * kSlowBuild;
constexpr double kFreeCpu = 0.5 * kSlowBuild;

// What playing a row's music may cost in processor time: with the position
// standing still, and in all as a share of the output played plus a
// constant for the start. Stereo music costs a few per cent and a clock held
// for an output period's work a few milliseconds. 255 channels in blocks of
// 8192 cost about 0.4 of real time even when silent, and 0.3-0.5 s before
// the first output (the decoder's set-up and first blocks for every
// channel), so their rows only ask that decoding keep up with real time and
// that the clock start within a few times that.
struct Cost {
    double stillCpu, share;
};
constexpr Cost kStereo{0.5 * kSlowBuild, 0.2};
constexpr Cost kManyChannels{2.0 * kSlowBuild, 1.0};
// Music that costs more than real time to decode: the decoder's thread takes
// three quarters of it and skips the rest, so the whole process stays under
// this (measured: 0.81-0.82); without the share it takes all of a core. The
// sanitized build's other threads cost more.
constexpr Cost kShare{2.0 * kSlowBuild, kSlowBuild > 1 ? 0.95 : 0.85};
// Stereo with one seek that takes all the processor time a seek may (0.25 s,
// whatever the build), and the sanitized build's slower rest around it.
constexpr Cost kOneSeek{kStereo.stillCpu, kSlowBuild > 1 ? 0.3 : 0.2};
constexpr double kPlayCpuStart = 0.1;
// A link with a comment of 20,000,000 bytes, as a cover picture: each open
// reads, checks and unpacks it, 0.3 s of processor time on an idle machine
// and up to three times that on a busy one, once as it starts to play.
// libogg gathers a packet growing its buffer a page at a time, which
// AddressSanitizer copies each time: there 20 MB take about a minute to
// open, so a sanitized build plays a comment of 2 MB.
#ifdef HOSTILE_ASAN
constexpr std::size_t kCoverBytes = 2000000;
#else
constexpr std::size_t kCoverBytes = 20000000;
#endif
constexpr Cost kCoverPicture{3.0 * kSlowBuild, 1.0 * kSlowBuild};
// Output in which the position must have moved.
constexpr double kStillOutput = 0.5;

double processSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The child's own line on standard output, written at once.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Ends the child when its processor time passes the deadline last set: a
// thread spinning, or work that grows with the file done at once. One for
// the child's whole life, as its thread runs until the child ends.
class Watchdog {
public:
    static Watchdog& instance() {
        static Watchdog* dog = new Watchdog;
        return *dog;
    }
    void arm(const std::string& what, double budget) {
        std::lock_guard<std::mutex> g(lock_);
        what_ = what;
        since_ = processSeconds();
        deadline_ = since_ + budget;
    }

private:
    Watchdog() {
        std::thread([this] {
            for (;;) {
                ::usleep(10000);
                const double now = processSeconds();
                std::lock_guard<std::mutex> g(lock_);
                if (now > deadline_) {
                    say("FAIL: %s, after %.2f s of processor time", what_.c_str(), now - since_);
                    ::_exit(3);
                }
            }
        }).detach();
    }

    std::mutex lock_;
    std::string what_;
    double since_ = 0, deadline_ = 1e18;
};

// A peak of the process from /proc (VmHWM: resident memory, VmPeak: address
// space); 0 once it has ended.
std::uint64_t peakOf(const std::string& pid, const std::string& field) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

std::uint64_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// One row: how its file is made, and what the library may do with it.
struct Row {
    const char* name;
    std::function<std::string()> make;
    int refusal = BASS_OK;   // the error it may be refused with; BASS_OK: it must play
    bool rewrite = false;    // emptied while it plays, then written whole again
    Cost cost = kStereo;
    double openCpu = kOpenCpu;  // processor time opening it may take
    // When set: written over in place with these bytes a second after it
    // starts, and back as it was once the change has been heard.
    std::function<std::string(const std::string&)> overwrite = nullptr;
};

// Writes the bytes over the file in place, as a program writing into it would.
bool writeInPlace(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    const bool written = fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    if (fd >= 0) ::close(fd);
    return written;
}

// The stream played in the child, its position read against the output.
class Player {
public:
    Player(std::uint32_t stream, std::uint64_t length, Cost cost, Watchdog& dog, std::string output)
        : stream_(stream), length_(length), cost_(cost), dog_(dog), output_(std::move(output)) {}

    bool ok() const { return ok_; }
    int wraps() const { return wraps_; }
    std::uint64_t output() const { return fileSize(output_); }

    void play() {
        cpuStart_ = processSeconds();
        outputStart_ = output();
        if (!snd_api.BASS_ChannelPlay(stream_, 0)) fail("BASS_ChannelPlay failed, error %d", snd_api.BASS_ErrorGetCode());
        restart();
    }

    void seek(std::uint64_t bytes) {
        dog_.arm("seeking", cost_.stillCpu);
        if (!snd_api.BASS_ChannelSetPosition(stream_, bytes))
            fail("BASS_ChannelSetPosition(%llu) failed, error %d", static_cast<unsigned long long>(bytes),
                 snd_api.BASS_ErrorGetCode());
        restart();
    }

    // Follows the position while the driver writes `seconds` more output.
    // stillAllowed: the position may stand (the file cannot be read).
    void follow(double seconds, bool stillAllowed = false) {
        const std::uint64_t until = output() + static_cast<std::uint64_t>(seconds * kBytesPerSecond);
        while (ok_) {
            const std::uint64_t before = output();
            const std::uint64_t p = snd_api.BASS_ChannelGetPosition(stream_);
            const std::uint64_t after = output();
            check(p, before, after, stillAllowed);
            if (after >= until) break;
            ::usleep(5000);
        }
        const double cpu = processSeconds() - cpuStart_;
        const double played = static_cast<double>(output() - outputStart_) / kBytesPerSecond;
        say("%.2f s of output so far, %.2f s of processor time", played, cpu);
        if (ok_ && cpu > cost_.share * played + kPlayCpuStart)
            fail("playing %.2f s of output took %.2f s of processor time", played, cpu);
    }

    void free() {
        dog_.arm("freeing the stream", kFreeCpu);
        const double before = processSeconds();
        if (!snd_api.BASS_StreamFree(stream_)) fail("BASS_StreamFree failed, error %d", snd_api.BASS_ErrorGetCode());
        say("freed after %.3f s of processor time", processSeconds() - before);
    }

    void fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        say("FAIL: %s", text);
        ok_ = false;
    }

private:
    bool oneFrame() const { return length_ == BASS_BYTES_PER_FRAME; }

    void restart() {
        last_ = snd_api.BASS_ChannelGetPosition(stream_);
        lastOutput_ = changedOutput_ = output();
        dog_.arm(still(), cost_.stillCpu);
    }

    std::string still() const {
        return "the position stood still at " + std::to_string(last_) + " of " + std::to_string(length_) + " bytes";
    }

    void check(std::uint64_t p, std::uint64_t before, std::uint64_t after, bool stillAllowed) {
        // The output written around the two readings bounds what can have been heard in between.
        const std::uint64_t slack = 2 * static_cast<std::uint64_t>(snd_update_ms * 44.1f) * BASS_BYTES_PER_FRAME;
        const std::uint64_t written = after - std::min(after, lastOutput_) + slack;
        if (p >= length_ && length_ > 0) {
            fail("position %llu at or past the length %llu", static_cast<unsigned long long>(p),
                 static_cast<unsigned long long>(length_));
        } else if (p < last_) {
            ++wraps_;
            if (length_ - last_ + p > written)
                fail("the position wrapped from %llu to %llu with %llu bytes of output in between",
                     static_cast<unsigned long long>(last_), static_cast<unsigned long long>(p),
                     static_cast<unsigned long long>(written - slack));
        } else if (p - last_ > written) {
            fail("the position went from %llu to %llu with %llu bytes of output in between",
                 static_cast<unsigned long long>(last_), static_cast<unsigned long long>(p),
                 static_cast<unsigned long long>(written - slack));
        }
        if (p != last_ || (oneFrame() && before > lastOutput_)) {
            changedOutput_ = before;
            last_ = p;
            dog_.arm(still(), cost_.stillCpu);
        } else if (!stillAllowed && !oneFrame() && after > changedOutput_ + kStillOutput * kBytesPerSecond) {
            fail("the position stood still at %llu while %.2f s of output were written", static_cast<unsigned long long>(p),
                 static_cast<double>(after - changedOutput_) / kBytesPerSecond);
        }
        if (stillAllowed) changedOutput_ = after;
        lastOutput_ = before;
    }

    std::uint32_t stream_;
    std::uint64_t length_;
    Cost cost_;
    Watchdog& dog_;
    std::string output_;
    bool ok_ = true;
    int wraps_ = 0;
    std::uint64_t last_ = 0, lastOutput_ = 0, changedOutput_ = 0, outputStart_ = 0;
    double cpuStart_ = 0;
};

// The share of frames in [from, from + bytes) of the output that are not silent.
double soundShare(const std::string& output, std::uint64_t from, std::uint64_t bytes) {
    std::ifstream in(output, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::vector<std::int16_t> s(bytes / 2);
    in.read(reinterpret_cast<char*>(s.data()), static_cast<std::streamsize>(bytes));
    s.resize(static_cast<std::size_t>(in.gcount()) / 2);
    std::size_t sounding = 0;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) sounding += s[i] != 0 || s[i + 1] != 0;
    return s.size() < 2 ? 0.0 : static_cast<double>(sounding) / static_cast<double>(s.size() / 2);
}

// The child: opens the music, plays it from the start and across its loop,
// frees it. Its exit status is 0 when all held.
int playInChild(const Row& row, const std::string& music, const std::string& output) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    files::demo_path::demoPathVar().write(std::string(TARVELON_DEMO_DIR) + "/");
    if (snd_startup() != 1 || snd_init_device(1) != 1) {
        say("FAIL: no disk device: %s", snd_error_text());
        return 2;
    }
    Watchdog& dog = Watchdog::instance();
    dog.arm("still opening the music", row.openCpu);
    const double before = processSeconds();
    const std::uint32_t stream = snd_api.BASS_StreamCreateFile(0, music.c_str(), 0, 0, BASS_SAMPLE_LOOP);
    const int error = snd_api.BASS_ErrorGetCode();
    say("open: %s after %.3f s of processor time", stream ? "a stream" : ("refused with error " + std::to_string(error)).c_str(),
        processSeconds() - before);
    if (!stream) {
        if (row.refusal != BASS_OK && error == row.refusal) return 0;
        say("FAIL: refused with error %d, not %s", error,
            row.refusal == BASS_OK ? "played" : ("refused with " + std::to_string(row.refusal)).c_str());
        return 1;
    }
    const std::uint64_t length = snd_api.BASS_ChannelGetLength(stream);
    say("length: %llu bytes (%.3f s)", static_cast<unsigned long long>(length), static_cast<double>(length) / kBytesPerSecond);
    Player player(stream, length, row.cost, dog, output);
    player.play();
    if (row.rewrite && player.ok()) {
        // As a build that opens the file for writing, which empties it, and
        // writes it seconds later.
        const std::string whole = testsupport::readFile(music);
        player.follow(1.0);
        const int fd = ::open(music.c_str(), O_WRONLY | O_TRUNC);
        player.follow(1.0, true);
        const bool written = fd >= 0 && ::write(fd, whole.data(), whole.size()) == static_cast<ssize_t>(whole.size());
        if (fd >= 0) ::close(fd);
        if (!written) player.fail("cannot write the music again");
        const std::uint64_t rewritten = player.output();
        player.follow(3.5);
        const double share = soundShare(output, rewritten + static_cast<std::uint64_t>(2.5 * kBytesPerSecond),
                                        static_cast<std::uint64_t>(kBytesPerSecond));
        say("sound in the second from 2.5 s after the music was whole again: %.0f %%", 100 * share);
        if (player.ok() && share < 0.9) player.fail("the sound did not come back");
    } else if (row.overwrite && player.ok()) {
        // Its second link starts 4 s in: the change must be silence there,
        // the clock going on, and the music must come back once it is undone.
        const std::string whole = testsupport::readFile(music), changed = row.overwrite(whole);
        player.follow(1.0);
        if (!writeInPlace(music, changed)) player.fail("cannot write over the music");
        player.follow(5.0);
        const double during = soundShare(output, player.output() - static_cast<std::uint64_t>(kBytesPerSecond),
                                         static_cast<std::uint64_t>(kBytesPerSecond));
        say("sound in the last second with the change: %.0f %%", 100 * during);
        if (player.ok() && during > 0.1) player.fail("the changed link was played");
        if (!writeInPlace(music, whole)) player.fail("cannot write the music back");
        player.follow(2.0);
        const double after = soundShare(output, player.output() - static_cast<std::uint64_t>(kBytesPerSecond),
                                        static_cast<std::uint64_t>(kBytesPerSecond));
        say("sound in the last second once undone: %.0f %%", 100 * after);
        if (player.ok() && after < 0.9) player.fail("the sound did not come back");
    } else if (player.ok()) {
        player.follow(1.5);
        // Then across the loop, from half a second before the end.
        if (player.ok() && length >= 1.5 * kBytesPerSecond) {
            const int wraps = player.wraps();
            player.seek((length - static_cast<std::uint64_t>(kBytesPerSecond / 2)) & ~std::uint64_t{3});
            player.follow(1.5);
            if (player.ok() && player.wraps() == wraps) player.fail("the position did not wrap at the end");
        } else if (player.ok() && length > BASS_BYTES_PER_FRAME && player.wraps() == 0) {
            player.fail("the position did not wrap at the end");
        }
    }
    if (player.ok()) say("played: %d wraps", player.wraps());
    player.free();
    say("peak address space %.0f MiB", static_cast<double>(peakOf("self", "VmPeak")) / kMiB);
    return player.ok() ? 0 : 1;
}


// Watches a child's resident memory until it ends, killing it past the budget.
class MemoryWatch {
public:
    explicit MemoryWatch(pid_t pid)
        : thread_([this, pid] {
              while (!done_) {
                  const std::uint64_t peak = peakOf(std::to_string(pid), "VmHWM");
                  peak_ = std::max<std::uint64_t>(peak_, peak);
                  if (peak > kResidentBudget && !over_.exchange(true)) ::kill(pid, SIGKILL);
                  ::usleep(5000);
              }
          }) {}
    ~MemoryWatch() { stop(); }
    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::uint64_t peak() const { return peak_; }
    bool over() const { return over_; }

private:
    std::atomic<bool> done_{false}, over_{false};
    std::atomic<std::uint64_t> peak_{0};
    std::thread thread_;
};

const std::vector<Row>& rows() {
    static const std::vector<Row> all = {
        // Lengths that wrap to 0 bytes; the lowest rates are below what the resampler takes.
        {"LengthAt1HzWrapsToZero", [] { return retold(1, std::int64_t{1} << 60); }, BASS_ERROR_RATE},
        {"LengthAt2HzWrapsToZero", [] { return retold(2, std::int64_t{1} << 61); }, BASS_ERROR_RATE},
        {"LengthAt44100HzWrapsToZero", [] { return retold(44100, std::int64_t{1} << 62); }, BASS_ERROR_LENGTH},
        {"RealOneFrameFileLoops", [] { return song(1); }},
        {"ThirtyThousandMinimalLinks", [] { return chain(30000); }, BASS_ERROR_LINKS},
        {"OneCodebookOf8388607Entries", [] { return hugeBooks(1, 1, 8388607); }, BASS_ERROR_HEADERS},
        {"ThreeLinksOf256HugeCodebooks", [] { return hugeBooks(3, 256, 8388607); }, BASS_ERROR_HEADERS},
        {"SixtyFourCodebooksOf500000Entries", [] { return hugeBooks(1, 64, 500000); }, BASS_ERROR_HEADERS},
        {"LinkHoldsMoreThanItsLengthSays", linkLongerThanItSays, BASS_OK, false, kManyChannels},
        {"TwoFiftyFiveChannelsAt2MHz", [] { return manyChannels(2000000, 1020); }, BASS_ERROR_RATE},
        {"TwoFiftyFiveChannelsAt384kHz", [] { return manyChannels(384000, 1020); }, BASS_ERROR_RATE},
        {"PagesScatteredBetweenJunk", [] { return scatteredPages(4000000); }},
        {"EmptiedWhilePlayingThenWrittenAgain", [] { return song(2 * 44100); }, BASS_OK, true},

        // What costs the decoder's thread processor time: whatever it is,
        // the clock keeps real time and the decoder keeps to its share.
        // 255 channels at 192 kHz cost more than a core to decode: without
        // the decode-ahead thread's share the process takes all of one.
        {"TwoFiftyFiveChannelsAt192kHzDecodeWithinTheirShare", [] { return manyChannels(192000, 141); }, BASS_OK, false,
         kShare},
        // 8.4 MB of one-packet pages: the seek before the end reads the link
        // to its end at every step of its bisection. Without the decoder's
        // own share it takes over a second, and again at every retry.
        {"ASeekAmongPagesWithoutPositionsThatCannotLand", [] { return unplacedPages(290000); }, BASS_OK, false, kOneSeek},
        // Each link's opening reads its 15 MB comment again: on the
        // decoder's thread, within its share, never holding the clock.
        // 256 links of 32 frames, each with a codebook of 65,536 entries to
        // set up: short enough to be kept whole, which is done as it plays,
        // not while it is opened (decoding it whole takes 1.1 s).
        {"ShortChainOfLinksWithLargeBooks", [] { return hugeBooks(256, 1, 65536); }, BASS_OK, false, kShare,
         0.3 * kSlowBuild},
        // As many links as are taken, each opened and set up as it comes
        // due, every 32 frames: far more than real time can pay for.
        {"EightThousandLinksWithLargeBooks", [] { return hugeBooks(8192, 1, 65536); }, BASS_OK, false, kShare},
        // (libvorbis's encoder writes a comment a byte at a time into a buffer
        // grown by realloc, which AddressSanitizer always copies: there it
        // takes minutes, and the pictures are a tenth the size.)
        {"ThreeTracksEachWithA15MBCoverPicture",
         [] { return coverArtTracks(3, kSlowBuild > 1 ? 1500000 : 15000000, 2 * 44100); }, BASS_OK, false, kShare},

        // What the scan counts and checks: the memory a link's set-up and its
        // longest packet take, room for a cover picture, and headers that
        // change after the scan.
        {"SixtyFourResiduesOverOneBookOf65536Entries", [] { return manyResidues(64, 65536, 16); }, BASS_ERROR_BUDGET},
        {"OnePacketOver1100Pages", [] { return longPacket(std::size_t{70} << 20); }, BASS_ERROR_BUDGET},
        {"OneCommentAsLargeAsACoverPicture", [] { return songWithComment(3 * 44100, kCoverBytes); }, BASS_OK, false, kCoverPicture},
        {"SecondLinksSetupOverwrittenWithHugeBooksWhileTheFirstPlays", [] { return song(4 * 44100, 1) + song(6 * 44100, 2); },
         BASS_OK, false, kStereo, kOpenCpu, [](const std::string& file) { return hugeSetupInPlace(file, 1); }},
    };
    return all;
}

// Rows are named in the test's name; this keeps gtest from printing their bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class HostileMusic : public ::testing::TestWithParam<Row> {};

// Set in the child: the music file and the output file, a line each.
constexpr const char* kChildVar = "TARVELON_HOSTILE_MUSIC_CHILD";

}  // namespace

TEST_P(HostileMusic, IsRefusedWithItsErrorOrPlaysInRealTime) {
    const Row& row = GetParam();
    if (const char* paths = std::getenv(kChildVar)) {
        // This process is the child the test started for the row: a fresh
        // process rather than a fork, so that what the test program holds
        // counts neither in its memory nor in its processor time.
#ifndef HOSTILE_ASAN
        const rlimit limit{kAddressSpace, kAddressSpace};
        setrlimit(RLIMIT_AS, &limit);
#endif
        const std::string both = paths;
        const std::size_t cut = both.find('\n');
        int status = 2;
        try {
            status = playInChild(row, both.substr(0, cut), both.substr(cut + 1));
        } catch (const std::exception& e) {
            say("FAIL: %s", e.what());
        }
        std::fflush(nullptr);
        ::_exit(status);
    }
    testsupport::TempDir tmp;
    const std::string music = tmp.file("music.ogg"), output = tmp.file("output.raw");
    {
        const std::string bytes = row.make();
        tmp.write("music.ogg", bytes);
        testsupport::progress(std::string(row.name) + ": " + std::to_string(bytes.size()) + " bytes; playing it in a child");
    }
    const ::testing::TestInfo& test = *::testing::UnitTest::GetInstance()->current_test_info();
    testsupport::Child child =
        testsupport::start({"/proc/self/exe", "--gtest_filter=" + std::string(test.test_suite_name()) + "." + test.name()},
                           {{kChildVar, music + "\n" + output}});
    MemoryWatch memory(child.pid);
    const testsupport::RunResult r = testsupport::finish(child, testsupport::patienceSeconds);
    memory.stop();
    std::printf("peak resident memory %.0f MiB\n", static_cast<double>(memory.peak()) / kMiB);
    EXPECT_FALSE(memory.over()) << "more than " << kResidentBudget / kMiB << " MiB resident";
    const bool held = r.signal == 0 && !r.timedOut && r.status == 0;
    // What the child said after gtest's own lines.
    if (held) std::printf("%s", r.out.substr(r.out.find('\n', r.out.find("[ RUN")) + 1).c_str());
    EXPECT_TRUE(held) << testsupport::describe(r);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileMusic, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });
