// Music files with bytes that hold no music: a run of zero bytes at the end,
// as a preallocated or partly written download leaves it, a gap before a
// last link, things that look like pages. The decoder is shown the file's
// pages alone, so it opens as promptly as without those bytes and gives the
// same length and the same samples; a file without a whole page fails as it
// did.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child.h"
#include "decode.h"
#include "ogg.h"

namespace {

constexpr std::uint64_t kMiB = 1u << 20;

// Processor time allowed beyond the plain file's for the stored bytes that
// are not music (up to 64 MiB here): reading them and checking the pages
// they seem to hold costs up to 0.3 s in an optimised build and 0.6-1.3 s
// under AddressSanitizer, which gets four times the room. A cost growing with the square of those bytes, such as the
// decoder walking them again from every step back, takes minutes at these
// sizes and fails in either build.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kNotMusicSeconds = 4.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double kNotMusicSeconds = 4.0;
#else
constexpr double kNotMusicSeconds = 1.0;
#endif
#else
constexpr double kNotMusicSeconds = 1.0;
#endif

// What the decoder made of a file.
struct Opened {
    bool ok = false;
    audio::OpenError why{};
    std::uint64_t end = 0;  // where the last whole page ends
    std::uint64_t frames = 0;
    std::vector<std::int16_t> samples;
    // Processor time the opening thread spent opening, and decoding it all.
    double openSeconds = 0, decodeSeconds = 0;
};

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Opens and decodes the file as the library does, giving up after a minute:
// the open then runs on in the background until the test program ends.
std::optional<Opened> openAndDecode(const std::string& path) {
    auto result = std::make_shared<std::promise<Opened>>();
    std::future<Opened> done = result->get_future();
    std::thread([path, result] {
        Opened o;
        if (auto source = audio::fileSource(path.c_str(), 0, 0, o.why)) {
            const std::vector<audio::PageRun> pages = audio::oggPages(*source);
            o.end = pages.empty() ? 0 : pages.back().to;
        }
        const double started = threadSeconds();
        auto decoder = audio::Decoder::open(audio::fileSource(path.c_str(), 0, 0, o.why), o.why);
        const double opened = threadSeconds();
        o.openSeconds = opened - started;
        if (decoder) {
            o.ok = true;
            o.frames = decoder->lengthFrames();
            o.samples.resize(o.frames * 2);
            o.samples.resize(decoder->read(o.samples.data(), o.frames) * 2);
        }
        o.decodeSeconds = threadSeconds() - opened;
        result->set_value(std::move(o));
    }).detach();
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return std::nullopt;
    return done.get();
}

// A page of one 10-byte segment whose checksum does not hold.
std::string pageWithBadChecksum() {
    std::string page = std::string("OggS") + std::string(22, '\0') + '\x01' + '\x0a' + std::string(10, 'x');
    ogg_page og{reinterpret_cast<unsigned char*>(page.data()), 28, reinterpret_cast<unsigned char*>(page.data()) + 28, 10};
    ogg_page_checksum_set(&og);
    page[22] ^= 0x01;
    return page;
}

void appendTo(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Adds n zero bytes to the file without using the disk space: a hole.
void padWithZeros(const std::string& path, std::uint64_t n) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size + n)), 0) << path;
}

// Whether the folder's file system tells where a file's holes are; where it
// does not, a sparse file's zeros cost as much to scan as stored ones.
bool reportsHoles(const std::string& dir) {
    const std::string path = dir + "/holes";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string data(4096, 'x');
    const off_t size = 64 * kMiB;
    const bool made = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) && ::ftruncate(fd, size) == 0;
    const off_t hole = made ? ::lseek(fd, 0, SEEK_HOLE) : -1;
    ::close(fd);
    ::unlink(path.c_str());
    return hole >= 0 && hole < size;
}

// A piece of a file: bytes, or a hole of that many zeros.
struct Piece {
    std::string bytes;
    std::uint64_t hole = 0;
};
Piece hole(std::uint64_t n) { return {"", n}; }

void writePieces(const testsupport::TempDir& tmp, const std::string& name, const std::vector<Piece>& pieces) {
    tmp.write(name, "");
    for (const Piece& p : pieces) {
        if (p.hole) padWithZeros(tmp.file(name), p.hole);
        appendTo(tmp.file(name), p.bytes);
    }
}

// n bytes of 27-byte page headers one after the other: "OggS", version 0,
// 255 segments, a checksum that does not hold. Each one's segment table is
// the headers after it, so each claims a body of thousands of bytes.
std::string fakePageHeaders(std::size_t n) {
    std::string header = std::string("OggS") + std::string(18, '\0') + "\x01\x02\x03\x04" + '\xff';
    std::string bytes;
    while (bytes.size() < n) bytes += header;
    return bytes;
}

}  // namespace

TEST(PaddedMusic, OpensAsPromptlyAsWithoutThePaddingAndDecodesTheSame) {
    const std::string music = soundtest::encodeOgg(
        44100, 2, 120000, [](long f, int c) { return static_cast<float>(0.3 * std::sin(f * (c ? 0.031 : 0.047))); });
    const std::size_t lastPage = music.rfind("OggS");
    const std::string cut = music.substr(0, lastPage + 40);
    const std::string noPage = pageWithBadChecksum() + "and nothing else that could be a page";
    struct Case {
        const char* name;
        std::string before;       // the file as it was without the padding
        std::uint64_t zeros;      // then this many zero bytes
        std::string after;        // then these
        std::uint64_t end;        // where its last whole page ends
    };
    const std::vector<Case> cases = {
        {"256 MiB of zeros after the music", music, 256 * kMiB, "", music.size()},
        // Something that looks like a page at the very end is not taken for one.
        {"zeros, then a page whose checksum does not hold", music, 256 * kMiB, pageWithBadChecksum(), music.size()},
        // The page the cut went through is not whole, so the file ends before it.
        {"zeros after a cut through the last page", cut, 256 * kMiB, "", lastPage},
        {"no whole page at all", noPage, 32 * kMiB, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir tmp;
        tmp.write("plain.ogg", c.before);
        tmp.write("padded.ogg", c.before);
        padWithZeros(tmp.file("padded.ogg"), c.zeros);
        appendTo(tmp.file("padded.ogg"), c.after);
        const std::optional<Opened> plain = openAndDecode(tmp.file("plain.ogg"));
        const std::optional<Opened> padded = openAndDecode(tmp.file("padded.ogg"));
        if (!plain || !padded) {
            ADD_FAILURE() << "still opening after a minute";
            continue;
        }
        EXPECT_EQ(padded->end, c.end);
        ASSERT_EQ(padded->ok, plain->ok);
        if (padded->ok) {
            EXPECT_EQ(padded->frames, plain->frames);
            EXPECT_TRUE(padded->samples == plain->samples) << "the padded file decodes to other samples";
        } else {
            EXPECT_EQ(padded->why, plain->why);
        }
    }
}

TEST(PaddedMusic, BytesBeforeBetweenOrAfterThePagesCostNoMoreThanTheirReadingAndAreNotHeard) {
    const std::string song = soundtest::encodeOgg(
        44100, 2, 120000, [](long f, int c) { return static_cast<float>(0.3 * std::sin(f * (c ? 0.031 : 0.047))); });
    // 50 ms of another stream: a chained file's last link.
    const std::string link =
        soundtest::encodeOgg(22050, 1, 1102, [](long f, int) { return static_cast<float>(0.2 * std::sin(f * 0.1)); }, 5678);
    const std::size_t middle = song.find("OggS", song.size() / 2);
    const std::string first = song.substr(0, middle), rest = song.substr(middle);
    std::string everyFourth;
    while (everyFourth.size() < 8 * kMiB) everyFourth += "OggS";
    struct Case {
        const char* name;
        std::vector<Piece> file;
        std::string plain;  // the file without the bytes that hold no music
        bool sparse = false;  // too large to read where holes are not reported
    };
    const std::vector<Case> cases = {
        // An incomplete download of a chained file whose last piece came first.
        {"a 64 MiB hole before a last link of another stream", {{song}, hole(64 * kMiB), {link}}, song + link},
        {"16 GiB of sparse padding", {{song}, hole(16384 * kMiB)}, song, true},
        {"32 MiB of page headers whose checksums fail, at the end", {{song}, {fakePageHeaders(32 * kMiB)}}, song},
        {"the same between two pages in the middle", {{first}, {fakePageHeaders(32 * kMiB)}, {rest}}, song},
        {"8 MiB of \"OggS\" at every fourth byte before a last link", {{song}, {everyFourth}, {link}}, song + link},
        {"64 MiB of stored zeros before a last link", {{song}, {std::string(64 * kMiB, '\0')}, {link}}, song + link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir tmp;
        if (c.sparse && !reportsHoles(tmp.path())) {
            std::printf("skipped \"%s\": %s does not report a file's holes, so they would be read as stored zeros\n",
                        c.name, tmp.path().c_str());
            continue;
        }
        tmp.write("plain.ogg", c.plain);
        writePieces(tmp, "damaged.ogg", c.file);
        const std::optional<Opened> plain = openAndDecode(tmp.file("plain.ogg"));
        const std::optional<Opened> damaged = openAndDecode(tmp.file("damaged.ogg"));
        if (!plain || !damaged) {
            ADD_FAILURE() << "still opening or decoding after a minute";
            continue;
        }
        std::printf("%s: opening %.3f s (plain %.3f s), decoding %.3f s (plain %.3f s) of processor time\n", c.name,
                    damaged->openSeconds, plain->openSeconds, damaged->decodeSeconds, plain->decodeSeconds);
        ASSERT_TRUE(plain->ok);
        ASSERT_TRUE(damaged->ok) << "refused";
        EXPECT_EQ(damaged->frames, plain->frames);
        EXPECT_TRUE(damaged->samples == plain->samples) << "decodes to other samples";
        // Processor time of the thread that opens and decodes, so a busy machine
        // does not count.
        EXPECT_LE(damaged->openSeconds, 10 * plain->openSeconds + kNotMusicSeconds) << "plain: " << plain->openSeconds << " s";
        EXPECT_LE(damaged->decodeSeconds, 3 * plain->decodeSeconds + kNotMusicSeconds)
            << "plain: " << plain->decodeSeconds << " s";
    }
}

TEST(PaddedMusic, ADamagedPageInTheMiddleIsLeftOutAndTheSongGoesOn) {
    const std::string song = soundtest::encodeOgg(
        44100, 2, 120000, [](long f, int c) { return static_cast<float>(0.3 * std::sin(f * (c ? 0.031 : 0.047))); });
    std::string damaged = song;
    damaged[song.find("OggS", song.size() / 2) + 100] ^= 0x55;
    testsupport::TempDir tmp;
    tmp.write("damaged.ogg", damaged);
    const std::optional<Opened> opened = openAndDecode(tmp.file("damaged.ogg"));
    ASSERT_TRUE(opened && opened->ok);
    EXPECT_EQ(opened->frames, soundtest::decodeOgg(song).size() / 2) << "the length is the song's";
    // What the Ogg library's own reading gives: the music after the damaged
    // page is there, and silence makes up for what the page held.
    std::vector<std::int16_t> want = soundtest::decodeOgg(damaged);
    ASSERT_LT(want.size(), opened->samples.size());
    want.resize(opened->samples.size(), 0);
    EXPECT_TRUE(opened->samples == want);
}
