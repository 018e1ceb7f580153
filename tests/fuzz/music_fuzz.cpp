// libFuzzer target for the music road: arbitrary bytes in as the music,
// opened by the decoder the audio library plays with and driven as its mixer
// drives a looping stream: output periods from the start, a few moves to
// places the input picks, and the end of the music running into its start
// again. Every file must either be refused at open or play: no crash, no
// read outside the bytes, no memory or time that crafted structure can push
// past the fuzzer's limits, no period or move that holds the output's thread
// for long, and every frame the length promises is produced.
//
// Each call into the decoder (the open, an output period, a move) is held
// to a bound of processor time and of the memory it holds at its peak, so a
// set-up or seek that crafted headers make costly is a find even when it
// stays under the fuzzer's own limits.
//
// The bytes are taken as pages where they line up as pages, and every such
// page's checksum is set right before the decoder sees them, so mutations
// reach the headers and packets instead of stopping at the checksum. Setting
// them is idempotent: an input kept with its checksums right replays the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <ogg/ogg.h>
#include <sanitizer/allocator_interface.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>

#include "decode.h"

namespace {

// The library counts positions in bytes of 16-bit stereo, and hands the
// output a period of 40 ms at 44100 Hz unless told otherwise.
constexpr std::uint64_t kFrame = 4;
constexpr std::size_t kPeriod = 1764;

// The output's thread holds the library's lock across each period's work and
// each move: one that takes this much processor time stalls the clock for
// many periods, however slow the sanitizers make the fuzzer's own code.
constexpr double kStallSeconds = 1.0;
// Opening scans the whole input and opens each link once: a megabyte of
// thousands of links takes longer than a period, but never seconds.
constexpr double kOpenSeconds = 2.0;
// The most one call may hold at its peak beyond what was held before it: a
// link's set-up and packet within the library's budget of 4 MiB, 255
// channels' buffers and the scan's window, with room to spare.
constexpr std::int64_t kPeakBytes = std::int64_t{128} << 20;

// What the heap holds now and the most it has held since the last reset, as
// the sanitizer's allocator reports each block taken and given back.
std::atomic<std::int64_t> heldBytes{0}, peakBytes{0};

void onMalloc(const volatile void*, std::size_t size) {
    const std::int64_t now = heldBytes += static_cast<std::int64_t>(size);
    std::int64_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

void onFree(const volatile void* p) {
    heldBytes -= static_cast<std::int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(p)));
}

const bool hooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;

// The processor time this thread has spent in its own code: the kernel's
// time (page faults, reclaim on a machine short of memory) is left out, as
// on a machine at load 26 it once made calls of a few milliseconds pass a second.
double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) * 1e-6;
}

void fail(const char* what) {
    std::fprintf(stderr, "music_fuzz: %s\n", what);
    std::abort();
}

// Runs one call into the decoder, failing when it takes more processor time
// or memory at its peak than a call may.
template <typename Call>
auto bounded(const char* what, double seconds, Call call) {
    static int depth = 0;  // a move inside a period is measured as part of it too
    const double from = cpuSeconds();
    const std::int64_t before = heldBytes.load();
    if (depth++ == 0) peakBytes = before;
    struct Check {
        const char* what;
        double seconds, from;
        std::int64_t before;
        ~Check() {
            --depth;
            char text[200];
            if (cpuSeconds() - from > seconds) {
                std::snprintf(text, sizeof text, "%s took more than %.1f s of processor time", what, seconds);
                fail(text);
            }
            if (peakBytes.load() - before > kPeakBytes) {
                std::snprintf(text, sizeof text, "%s held %lld MiB at its peak", what,
                              static_cast<long long>((peakBytes.load() - before) >> 20));
                fail(text);
            }
        }
    } check{what, seconds, from, before};
    return call();
}

// Walks the bytes as the page scan does, a page that fits passed whole and
// anything else by one byte, and sets each fitting page's checksum.
void fixChecksums(std::vector<std::uint8_t>& b) {
    std::size_t pos = 0;
    while (b.size() - pos >= 27) {
        const void* o = std::memchr(b.data() + pos, 'O', b.size() - pos - 26);
        if (!o) return;
        pos = std::size_t(static_cast<const std::uint8_t*>(o) - b.data());
        std::uint8_t* p = b.data() + pos;
        const std::size_t header = 27u + p[26];
        if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0 || b.size() - pos < header) {
            ++pos;
            continue;
        }
        std::size_t body = 0;
        for (std::size_t i = 27; i < header; ++i) body += p[i];
        if (b.size() - pos - header < body) {
            ++pos;
            continue;
        }
        ogg_page page{p, long(header), p + header, long(body)};
        ogg_page_checksum_set(&page);
        pos += header + body;
    }
}

std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A looping stream as the library's mixer keeps it: a cursor in bytes, moved
// back to the start whenever it reaches the length, and the stream ended
// when that move fails.
struct Player {
    audio::Decoder& decoder;
    std::uint64_t length;
    std::uint64_t cursor = 0;
    bool playing = true;
    std::vector<std::int16_t> decoded = std::vector<std::int16_t>(kPeriod * 2);

    bool moveTo(std::uint64_t bytes) {
        const bool moved = bounded("a move", kStallSeconds, [&] { return decoder.seek(bytes / kFrame); });
        if (!moved) return false;
        cursor = bytes;
        return true;
    }

    void period() {
        bounded("an output period", kStallSeconds, [&] {
            fill();
            return 0;
        });
    }

    void fill() {
        std::size_t done = 0;
        while (done < kPeriod && playing) {
            if (cursor >= length && !moveTo(0)) {
                playing = false;
                break;
            }
            const auto want = std::size_t(std::min<std::uint64_t>(kPeriod - done, (length - cursor) / kFrame));
            // Short of the end the decoder promises every frame; the mixer
            // would otherwise end the music there.
            const std::size_t got = decoder.read(decoded.data(), want);
            if (got != want) fail("a read short of the end gave fewer frames than asked for");
            cursor += got * kFrame;
            done += got;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size heap copy, so AddressSanitizer catches any read past its end.
    std::vector<std::uint8_t> bytes(data, data + size);
    fixChecksums(bytes);
    // The places moved to come from the bytes as the decoder sees them, so
    // that an input kept with its checksums set right moves to the same ones.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;

    audio::OpenError why = audio::OpenError::FileForm;
    if (!hooked) fail("the allocator's hooks could not be installed");
    std::unique_ptr<audio::Decoder> decoder = bounded(
        "opening", kOpenSeconds, [&] { return audio::Decoder::open(audio::memorySource(bytes.data(), bytes.size()), why); });
    if (!decoder) return 0;

    const std::uint64_t frames = decoder->lengthFrames();
    if (frames == 0) fail("opened music that lasts no frame");
    if (frames > audio::kMaxFrames) fail("a length past the most the library counts");
    Player player{*decoder, frames * kFrame};

    for (int i = 0; i < 4; ++i) player.period();
    // Moves as a seek in the show makes them; one that fails leaves the stream where it was.
    for (std::uint64_t k = 1; k <= 3 && player.playing; ++k) {
        player.moveTo(mix(h + k) % frames * kFrame);
        player.period();
        player.period();
    }
    // Half a period before the end, so the next ones run into the start again.
    if (player.playing && player.moveTo((frames - std::min<std::uint64_t>(frames, kPeriod / 2)) * kFrame)) {
        player.period();
        player.period();
    }
    return 0;
}
