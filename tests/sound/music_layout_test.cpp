// How the library finds the links of a music file and holds them to its
// limits: the pages of each link's own stream are kept and nothing else, a
// file past a limit is refused with its reason, a block that cannot be read
// loses only its pages, a read that fails while playing is tried again, and
// bytes changed since the scan are such a read, never new headers.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <time.h>
#include <memory>
#include <string>
#include <vector>

#include "decode.h"
#include "hostile_files.h"
#include "ogg.h"
#include "vorbis_craft.h"

namespace {

std::string tone(int rate, int channels, long frames, int serial) {
    return soundtest::encodeOgg(
        rate, channels, frames, [](long f, int c) { return 0.4f * std::sin(0.01f * f * (c + 1)); }, serial);
}

struct Page {
    std::string header, body;
    std::string bytes() const { return header + body; }
};

// The pages of a file in order, as they lie.
std::vector<Page> pagesOf(const std::string& ogg) {
    ogg_sync_state oy;
    ogg_sync_init(&oy);
    char* buffer = ogg_sync_buffer(&oy, static_cast<long>(ogg.size()));
    std::memcpy(buffer, ogg.data(), ogg.size());
    ogg_sync_wrote(&oy, static_cast<long>(ogg.size()));
    std::vector<Page> pages;
    ogg_page og;
    while (ogg_sync_pageout(&oy, &og) == 1)
        pages.push_back({std::string(reinterpret_cast<char*>(og.header), og.header_len),
                         std::string(reinterpret_cast<char*>(og.body), og.body_len)});
    ogg_sync_clear(&oy);
    return pages;
}

// The page with its checksum made to hold again after a change.
std::string sealed(Page p) {
    ogg_page og{reinterpret_cast<unsigned char*>(p.header.data()), static_cast<long>(p.header.size()),
                reinterpret_cast<unsigned char*>(p.body.data()), static_cast<long>(p.body.size())};
    ogg_page_checksum_set(&og);
    return p.bytes();
}

// A page of the stream of that serial holding a packet of one byte that
// Vorbis takes for a header, not sound: it decodes to nothing.
std::string tinyPage(int serial) {
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    unsigned char byte = 1;
    ogg_packet op{&byte, 1, 0, 0, 5, 3};
    ogg_stream_packetin(&os, &op);
    ogg_page og;
    std::string page;
    while (ogg_stream_flush(&os, &og))
        page.append(reinterpret_cast<char*>(og.header), og.header_len).append(reinterpret_cast<char*>(og.body), og.body_len);
    ogg_stream_clear(&os);
    page[5] = 0;  // the Ogg library marks a stream's first page as its beginning: not this one
    Page p{page.substr(0, 28), page.substr(28)};
    return sealed(p);
}

std::string joined(const std::vector<Page>& pages) {
    std::string all;
    for (const Page& p : pages) all += sealed(p);
    return all;
}

void put64(std::string& at, std::size_t offset, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) at[offset + i] = static_cast<char>(v >> (8 * i));
}

std::optional<audio::MusicLayout> scan(const std::string& bytes, audio::OpenError& why) {
    auto source = audio::memorySource(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return audio::scanMusic(*source, why);
}

std::unique_ptr<audio::Decoder> open(std::unique_ptr<audio::Source> source, audio::OpenError& why) {
    return audio::Decoder::open(std::move(source), why);
}

std::unique_ptr<audio::Decoder> open(const std::string& bytes, audio::OpenError& why) {
    return open(audio::memorySource(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), why);
}

std::vector<std::int16_t> readAll(audio::Decoder& d) {
    std::vector<std::int16_t> out(d.lengthFrames() * 2);
    std::size_t at = 0;
    while (at < d.lengthFrames()) {
        const std::size_t n = d.read(out.data() + at * 2, 4096);
        if (n == 0) break;
        at += n;
    }
    out.resize(at * 2);
    return out;
}

// Bytes in memory whose reads fail, with an error, in [from, to) while failing is set.
class FailingSource final : public audio::Source {
public:
    FailingSource(const std::string& bytes, std::uint64_t from, std::uint64_t to) : bytes_(bytes), from_(from), to_(to) {
        size = bytes.size();
    }
    std::size_t readAt(void* out, std::size_t n, std::uint64_t at) override {
        std::uint64_t end = std::min<std::uint64_t>(at + n, size);
        if (failing && at < to_ && end > from_) {
            if (at >= from_) {
                failed = EIO;
                return 0;
            }
            end = from_;
        }
        std::memcpy(out, bytes_.data() + at, end - at);
        return end - at;
    }
    bool failing = true;

private:
    const std::string& bytes_;
    std::uint64_t from_, to_;
};

// Reads the music through in hand-overs of 40 ms, undoing the fault at the
// first silent one: the fault must be met, and the last second must sound as
// the plain decoding, the music taken up again in place.
void expectSilenceThenTheMusicInPlace(audio::Decoder& d, const std::vector<std::int16_t>& whole,
                                      const std::function<void()>& undo, const char* name) {
    std::vector<std::int16_t> got(whole.size());
    std::size_t at = 0;
    bool silent = false;
    while (at < d.lengthFrames()) {
        const std::size_t n = d.read(got.data() + at * 2, 1764);
        ASSERT_GT(n, 0u) << name;
        const bool allZero = std::all_of(got.begin() + at * 2, got.begin() + (at + n) * 2, [](std::int16_t v) { return v == 0; });
        at += n;
        if (!silent && allZero) {
            silent = true;
            undo();
        }
    }
    EXPECT_TRUE(silent) << name << ": the fault was met";
    const std::size_t tail = 44100 * 2;
    const auto differ = std::mismatch(got.end() - tail, got.end(), whole.end() - tail);
    EXPECT_TRUE(differ.first == got.end()) << name << ": differs at frame " << (differ.first - got.begin()) / 2;
}

}  // namespace

TEST(MusicLayout, EachLinkKeepsItsOwnStreamAndNothingThatWouldOnlyBeSkipped) {
    const std::string a = tone(44100, 2, 30000, 11), b = tone(22050, 1, 20000, 12), c = tone(48000, 6, 25000, 13);
    const std::vector<Page> pa = pagesOf(a);
    // Another stream's pages, of a serial of its own: its beginning page
    // beside the song's and its other pages between the song's, each after a
    // byte of junk.
    std::vector<Page> other = pagesOf(tone(44100, 2, 300000, 99));
    ASSERT_GT(other.size(), pa.size() + 4);
    for (Page& p : other) p.header[5] = static_cast<char>(p.header[5] & ~4);  // no end of stream
    std::string multiplexed = sealed(pa[0]) + sealed(other[0]);
    for (std::size_t i = 1; i < pa.size(); ++i)
        multiplexed += sealed(pa[i]) + "j" + (i < other.size() ? sealed(other[i]) : std::string());
    // A beginning page of a stream that is not Vorbis, and its pages, make a
    // link of their own that is left out.
    Page notVorbis = other[0];
    notVorbis.body[1] = 'V';
    const std::string foreignLink = sealed(notVorbis) + sealed(other[1]);

    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::pair<long, int>> links;  // rate and channels
        std::string same;                         // the file it must sound like
    };
    const std::vector<Case> cases = {
        {"one link", a, {{44100, 2}}, a},
        {"three links of other rates and channels", a + b + c, {{44100, 2}, {22050, 1}, {48000, 6}}, a + b + c},
        {"another stream's pages between the song's", multiplexed, {{44100, 2}}, a},
        {"pages of no link before the first", sealed(other[2]) + sealed(other[3]) + a, {{44100, 2}}, a},
        {"a link that is not Vorbis between two that are", a + foreignLink + b, {{44100, 2}, {22050, 1}}, a + b},
    };
    for (const Case& k : cases) {
        audio::OpenError why{};
        const auto layout = scan(k.bytes, why);
        ASSERT_TRUE(layout) << k.name;
        ASSERT_EQ(layout->links.size(), k.links.size()) << k.name;
        std::uint64_t kept = 0;
        for (std::size_t i = 0; i < k.links.size(); ++i) {
            EXPECT_EQ(layout->links[i].rate, k.links[i].first) << k.name << ", link " << i;
            EXPECT_EQ(layout->links[i].channels, k.links[i].second) << k.name << ", link " << i;
        }
        for (const audio::PageRun& r : layout->runs) kept += r.to - r.from;
        EXPECT_EQ(kept, k.same.size()) << k.name << ": the song's pages and only those";
        auto heard = open(k.bytes, why), plain = open(k.same, why);
        ASSERT_TRUE(heard && plain) << k.name;
        EXPECT_EQ(heard->lengthFrames(), plain->lengthFrames()) << k.name;
        EXPECT_TRUE(readAll(*heard) == readAll(*plain)) << k.name;
    }
}

TEST(MusicLayout, AFilePastALimitIsRefusedWithItsReason) {
    // Long enough for more than one page of sound: libvorbisfile counts a
    // link's start from its first such page.
    const std::string song = tone(44100, 2, 100000, 21);
    const std::vector<Page> pages = pagesOf(song);
    const auto withIdentification = [&](long rate, int channels) {
        std::vector<Page> p = pages;
        p[0].body[11] = static_cast<char>(channels);
        for (int i = 0; i < 4; ++i) p[0].body[12 + i] = static_cast<char>(rate >> (8 * i));
        return joined(p);
    };
    std::vector<Page> longer = pages;
    put64(longer.back().header, 6, std::uint64_t{1} << 62);  // the last granule position
    // A link of headers alone (the pages at granule position 0), as many
    // times as links may be, and once more.
    std::string headersOnly;
    for (const Page& p : pages)
        if (p.header.substr(6, 8) == std::string(8, '\0')) headersOnly += sealed(p);
    std::string tooManyLinks;
    for (std::size_t i = 0; i <= audio::kMaxLinks; ++i) tooManyLinks += headersOnly;
    tooManyLinks += song;
    // A page of the song's stream again and again, each after a byte of junk.
    std::string scattered = song;
    const std::string tiny = tinyPage(21);
    scattered.reserve(song.size() + (audio::kMaxRuns + 1) * (tiny.size() + 1));
    for (std::size_t i = 0; i <= audio::kMaxRuns; ++i) scattered += "j" + tiny;

    struct Case {
        const char* name;
        std::string bytes;
        audio::OpenError why;
    };
    const std::vector<Case> cases = {
        {"a rate too low to resample", withIdentification(100, 2), audio::OpenError::Rate},
        {"255 channels at 384 kHz", withIdentification(384000, 255), audio::OpenError::Rate},
        {"a rate above the highest", withIdentification(audio::kMaxRate + 1, 1), audio::OpenError::Rate},
        {"a last granule position of 2^62", joined(longer), audio::OpenError::Length},
        {"one link more than the most", tooManyLinks, audio::OpenError::Links},
        {"one run of pages more than the most", scattered, audio::OpenError::Pieces},
        // 2.6 KB asking libvorbis for 64 decode maps of 65,536 blocks each.
        {"a set-up of 64 residues over a book of 65,536 entries in 16 dimensions",
         soundtest::hostile::manyResidues(64, 65536, 16), audio::OpenError::Budget},
        {"one packet of 5 MiB", soundtest::hostile::longPacket(5 << 20), audio::OpenError::Budget},
    };
    for (const Case& c : cases) {
        audio::OpenError why{};
        EXPECT_FALSE(open(c.bytes, why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
    // Just inside the limits: 255 channels at 192 kHz, and the most links.
    audio::OpenError why{};
    EXPECT_TRUE(open(tone(192000, 255, 4000, 22), why)) << "255 channels at 192 kHz";
    std::string mostLinks;
    for (std::size_t i = 1; i < audio::kMaxLinks; ++i) mostLinks += headersOnly;
    EXPECT_TRUE(scan(mostLinks + song, why)) << "as many links as may be";
    EXPECT_TRUE(open(soundtest::hostile::manyResidues(8, 4096, 4), why)) << "8 residues of 4,096 classes";
    EXPECT_TRUE(open(soundtest::hostile::longPacket(3 << 20), why)) << "one packet of 3 MiB";
}

TEST(MusicLayout, AReadErrorLosesOnlyTheBlockItLiesInAndAShrunkFileEndsTheScan) {
    const std::string a = tone(44100, 2, 200000, 31), b = tone(32000, 1, 100000, 32);
    const std::string chain = a + b;
    audio::OpenError why{};
    const auto plain = open(chain, why);
    ASSERT_TRUE(plain);
    // A failing block in the middle of the first link: the second is still found.
    FailingSource failing(chain, a.size() / 2, a.size() / 2 + 100);
    const auto layout = audio::scanMusic(failing, why);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->links.size(), 2u);
    EXPECT_EQ(layout->runs.back().to, chain.size());
    auto around = open(std::make_unique<FailingSource>(chain, a.size() / 2, a.size() / 2 + 100), why);
    ASSERT_TRUE(around);
    EXPECT_EQ(around->lengthFrames(), plain->lengthFrames()) << "the length is kept";

    // Reads that come back short without an error: the file shrank. The scan ends there.
    class Shrunk final : public audio::Source {
    public:
        Shrunk(const std::string& bytes, std::uint64_t now) : bytes_(bytes), now_(now) { size = bytes.size(); }
        std::size_t readAt(void* out, std::size_t n, std::uint64_t at) override {
            const std::uint64_t end = std::min<std::uint64_t>(at + n, now_);
            if (at >= end) return 0;
            std::memcpy(out, bytes_.data() + at, end - at);
            return end - at;
        }

    private:
        const std::string& bytes_;
        std::uint64_t now_;
    };
    Shrunk shrunk(chain, a.size());
    const auto cut = audio::scanMusic(shrunk, why);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->links.size(), 1u);
}

TEST(StreamingDecoder, AReadThatFailsWhilePlayingIsTriedAgainAndTheMusicComesBackInPlace) {
    const std::string song = tone(44100, 2, 300000, 41);
    audio::OpenError why{};
    const auto plain = open(song, why);
    ASSERT_TRUE(plain);
    const std::vector<std::int16_t> whole = readAll(*plain);
    struct Case {
        const char* name;
        std::uint64_t from, to;
    };
    const std::vector<Case> cases = {
        {"a block in the middle", song.size() / 3, song.size() / 3 + 2000},
        {"all from a third on: its link cannot even be opened again", song.size() / 3, song.size()},
    };
    for (const Case& c : cases) {
        auto source = std::make_unique<FailingSource>(song, c.from, c.to);
        FailingSource& file = *source;
        file.failing = false;
        auto d = open(std::move(source), why);
        ASSERT_TRUE(d) << c.name;
        file.failing = true;
        expectSilenceThenTheMusicInPlace(*d, whole, [&] { file.failing = false; }, c.name);
    }
}

TEST(StreamingDecoder, BytesChangedSinceTheScanAreAReadThatFailsNeverNewHeaders) {
    const std::string first = tone(44100, 2, 300000, 81), second = tone(44100, 2, 100000, 82);
    const std::string chain = first + second;
    audio::OpenError why{};
    const auto plain = open(chain, why);
    ASSERT_TRUE(plain);
    const std::vector<std::int16_t> whole = readAll(*plain);
    // A page two thirds into the first link made another stream's beginning.
    std::string otherStream = chain;
    const auto spans = soundtest::craft::pageSpans(first);
    const std::size_t page = spans[spans.size() * 2 / 3].first;
    otherStream[page + 5] = 2;
    otherStream[page + 14] = static_cast<char>(otherStream[page + 14] ^ 0x55);
    soundtest::craft::resealPage(otherStream, page);
    struct Case {
        const char* name;
        std::string changed;
    };
    const std::vector<Case> cases = {
        {"the second link's set-up header now a codebook of 8,388,607 entries", soundtest::hostile::hugeSetupInPlace(chain, 1)},
        {"a page of the first link now another stream's beginning", otherStream},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.changed.size(), chain.size()) << c.name;
        std::string bytes = chain;  // what the decoder reads, changed under it
        auto d = open(audio::memorySource(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), why);
        ASSERT_TRUE(d) << c.name;
        // Changed once the scan is done, before the changed bytes are read.
        bytes = c.changed;
        expectSilenceThenTheMusicInPlace(*d, whole, [&] { bytes = chain; }, c.name);
    }
}

TEST(StreamingDecoder, ALinkHoldingMoreThanItsLengthSaysIsLeftAtItsLength) {
    const std::string first = tone(44100, 2, 100000, 51), second = tone(44100, 1, 30000, 52);
    // The first link's last page says it ends at frame 1000; its data goes on.
    std::vector<Page> pages = pagesOf(first);
    put64(pages.back().header, 6, 1000);
    const std::string chain = joined(pages) + second;
    audio::OpenError why{};
    const auto d = open(chain, why), secondAlone = open(second, why);
    ASSERT_TRUE(d && secondAlone);
    ASSERT_EQ(d->lengthFrames(), 1000u + secondAlone->lengthFrames());
    const std::vector<std::int16_t> all = readAll(*d), expected = readAll(*secondAlone);
    ASSERT_EQ(all.size(), d->lengthFrames() * 2);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), all.begin() + 2000)) << "the second link from its start";
}

TEST(StreamingDecoder, PagesThatDecodeToNothingCostTheOutputNoMoreThanItsShareOfReading) {
    // Ten seconds of music; after its first second, 16 MiB of the stream's
    // own pages holding a byte each, which libvorbisfile reads through in one
    // call, decoding nothing.
    const std::string song = tone(44100, 2, 441000, 61);
    std::vector<Page> pages = pagesOf(song);
    std::size_t cut = 0;
    while (cut < pages.size() && static_cast<unsigned char>(pages[cut].header[6]) == 0 && pages[cut].header[7] == 0 &&
           pages[cut].header[8] == 0)
        ++cut;
    ASSERT_LT(cut + 1, pages.size());
    // Numbered on from the page before them, so libvorbisfile sees no gap
    // and reads through them all in one call.
    ogg_stream_state os;
    ogg_stream_init(&os, 61);
    os.b_o_s = 1;
    os.pageno = static_cast<long>(static_cast<unsigned char>(pages[cut].header[18]) + 1);
    std::string junk;
    unsigned char byte = 1;
    for (ogg_int64_t n = 0; junk.size() < (std::size_t{16} << 20); ++n) {
        ogg_packet op{&byte, 1, 0, 0, -1, n};
        ogg_stream_packetin(&os, &op);
        ogg_page og;
        while (ogg_stream_flush(&os, &og))
            junk.append(reinterpret_cast<char*>(og.header), og.header_len).append(reinterpret_cast<char*>(og.body), og.body_len);
    }
    ogg_stream_clear(&os);
    const std::string before = joined({pages.begin(), pages.begin() + static_cast<long>(cut + 1)});
    const std::string file = before + junk + joined({pages.begin() + static_cast<long>(cut + 1), pages.end()});
    audio::OpenError why{};
    auto d = open(file, why);
    ASSERT_TRUE(d);
    d->keepRealTime(true);
    std::vector<std::int16_t> out(1764 * 2);
    double worst = 0;
    std::uint64_t frames = 0, heard = 0;
    while (frames < d->lengthFrames()) {
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        const std::size_t n = d->read(out.data(), 1764);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        worst = std::max(worst, static_cast<double>(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) * 1e-9);
        ASSERT_GT(n, 0u);
        frames += n;
        if (std::any_of(out.begin(), out.end(), [](std::int16_t v) { return v != 0; })) heard += n;
    }
    // A hand-over of 40 ms may take 30 ms of processor time and a seek; a
    // sanitized build is a few times slower.
    EXPECT_LT(worst, 0.25) << "the most processor time one hand-over took, in s";
    EXPECT_GT(heard, d->lengthFrames() / 2) << "the music after the junk is heard";
}

TEST(MusicFuzzFinds, EachIsRefusedOrPlaysEveryFrameItPromisesWithoutHoldingTheOutput) {
    // What the music fuzzer once found, kept beside it: each replayed here as
    // the mixer drives a looping stream, the way the fuzzer judged it.
    const std::filesystem::path folder = std::filesystem::path(TARVELON_SOURCE_DIR) / "tests/fuzz/music-regressions";
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++seen;
        audio::OpenError why{};
        auto d = open(bytes, why);
        if (!d) continue;
        d->keepRealTime(true);
        std::vector<std::int16_t> out(1764 * 2);
        for (int round = 0; round < 2; ++round) {
            std::uint64_t frames = 0;
            while (frames < d->lengthFrames()) {
                const std::size_t n = d->read(out.data(), 1764);
                ASSERT_GT(n, 0u) << entry.path().filename() << ": frame " << frames << " of " << d->lengthFrames();
                frames += n;
            }
            ASSERT_TRUE(d->seek(0)) << entry.path().filename();
        }
    }
    EXPECT_GT(seen, 0u) << folder;
}
