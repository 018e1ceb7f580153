// The audio library's own pieces without a device: how outputs are numbered
// (with device lists no test driver offers), where a memory stream ends, the
// streaming decoder, and the arithmetic of the position being heard.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decode.h"
#include "devices.h"
#include "ogg.h"
#include "timeline.h"

namespace {

std::vector<std::string> descriptions(const std::vector<audio::Output>& outputs) {
    std::vector<std::string> names;
    for (const audio::Output& o : outputs) names.push_back(o.description);
    return names;
}

}  // namespace

TEST(OutputNumbers, TheDefaultOutputIsDeviceOneAndIsNotRepeated) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        std::optional<std::string> defaultName;
        Names listed;
        Names numbered;  // devices 1, 2, ...
    };
    const std::string sdlDefault = audio::kDefaultOutputName;
    const std::vector<Case> cases = {
        {"dummy and disk: one listed, no name for the default", std::nullopt, {sdlDefault}, {sdlDefault}},
        {"a desktop whose default is the second listed", "Headset", {"Speakers", "Headset", "HDMI"},
         {"Headset", "Speakers", "HDMI"}},
        {"default named but not listed", "Speakers", {"HDMI"}, {"Speakers", "HDMI"}},
        {"default unknown among several", std::nullopt, {"Speakers", "HDMI"}, {sdlDefault, "Speakers", "HDMI"}},
        {"two outputs of the default's name: one stays", "USB", {"USB", "USB"}, {"USB", "USB"}},
        {"nothing listed", std::nullopt, {}, {sdlDefault}},
    };
    for (const Case& c : cases) {
        const auto outputs = audio::numberOutputs(c.defaultName, c.listed);
        EXPECT_EQ(descriptions(outputs), c.numbered) << c.name;
        // The default is opened by its name when SDL gave one, otherwise as SDL's default.
        EXPECT_EQ(outputs.front().openName, c.defaultName) << c.name;
        for (size_t i = 1; i < outputs.size(); ++i) EXPECT_EQ(outputs[i].openName, c.numbered[i]) << c.name;
    }
}

TEST(OutputNumbers, AListBeyondAnyMachineIsCut) {
    const std::vector<std::string> listed(100000, "output");
    EXPECT_EQ(audio::numberOutputs(std::nullopt, listed).size(), audio::kMaxOutputs + 1);
}

TEST(OggExtent, EndsAtTheEndOfStreamPageOrTheFirstPageThatIsNotWhole) {
    const std::string ogg = soundtest::encodeOgg(44100, 2, 30000, [](long f, int c) { return (f % 100) / 200.0f - c * 0.1f; });
    // Trailing bytes are not part of the stream.
    std::string trailing = ogg + "OggS and more that only looks like a page";
    EXPECT_EQ(audio::oggExtent(reinterpret_cast<const uint8_t*>(trailing.data())), ogg.size());

    // A stream cut inside its last page, followed by another page's start:
    // the cut page fails its checksum, so the stream ends before it.
    const size_t lastPage = ogg.rfind("OggS");
    std::string cut = ogg.substr(0, lastPage + 40) + ogg.substr(0, 4096);
    EXPECT_EQ(audio::oggExtent(reinterpret_cast<const uint8_t*>(cut.data())), lastPage);
    // A byte changed inside a page ends the stream before that page.
    std::string damaged = ogg;
    damaged[lastPage + 60] ^= 0x55;
    EXPECT_EQ(audio::oggExtent(reinterpret_cast<const uint8_t*>(damaged.data())), lastPage);
    EXPECT_EQ(audio::oggExtent(reinterpret_cast<const uint8_t*>("not an Ogg page at all")), 0u);
}

namespace {

// Bytes in memory of which some stretches are holes, reported as a sparse
// file reports them; a hole's bytes are zeros.
class HoledSource final : public audio::Source {
public:
    HoledSource(std::string bytes, std::vector<audio::PageRun> holes) : bytes_(std::move(bytes)), holes_(std::move(holes)) {
        size = bytes_.size();
        for (const audio::PageRun& h : holes_) std::fill(bytes_.begin() + h.from, bytes_.begin() + h.to, '\0');
    }
    size_t readAt(void* out, size_t n, uint64_t at) override {
        n = at >= size ? 0 : std::min<size_t>(n, size - at);
        std::memcpy(out, bytes_.data() + at, n);
        return n;
    }
    std::pair<uint64_t, uint64_t> storedFrom(uint64_t at) override {
        for (const audio::PageRun& h : holes_) {
            if (at < h.from) return {at, h.from};
            at = std::max(at, h.to);
        }
        return {std::min<uint64_t>(at, size), size};
    }

private:
    std::string bytes_;
    std::vector<audio::PageRun> holes_;
};

// One page holding the packet whole (up to 255 segments' worth).
std::string oggPage(const std::string& packet, int serial = 77) {
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_packet op{reinterpret_cast<unsigned char*>(const_cast<char*>(packet.data())), static_cast<long>(packet.size()), 1, 0, 0, 0};
    ogg_stream_packetin(&os, &op);
    std::string pages;
    ogg_page og;
    while (ogg_stream_flush(&os, &og))
        pages.append(reinterpret_cast<const char*>(og.header), og.header_len).append(reinterpret_cast<const char*>(og.body), og.body_len);
    ogg_stream_clear(&os);
    return pages;
}

}  // namespace

TEST(OggPages, AreFoundWhereverTheyLieAndNothingElseIs) {
    const std::string a = oggPage("first page"), b = oggPage("second page " + std::string(200, 'b'));
    // A page whose last 20000 bytes are zeros, which a sparse file may hold as a hole.
    const std::string zeroTail = oggPage("x" + std::string(40000, '\0'));
    std::string badChecksum = b;
    badChecksum[30] ^= 1;
    std::string headers;  // "OggS", version 0, 255 segments, a checksum that does not hold
    while (headers.size() < 100000) headers += std::string("OggS") + std::string(18, '\0') + "\x01\x02\x03\x04\xff";
    std::string everyFourth;
    while (everyFourth.size() < 100000) everyFourth += "OggS";
    using Runs = std::vector<audio::PageRun>;
    const auto run = [](size_t from, size_t size) { return audio::PageRun{from, from + size}; };
    struct Case {
        const char* name;
        std::string bytes;
        Runs holes;
        Runs pages;
    };
    const std::vector<Case> cases = {
        {"pages back to back make one run", a + b + a, {}, {run(0, 2 * a.size() + b.size())}},
        {"bytes before, between and after pages are left out", "junk" + a + "OggS" + b + "tail", {},
         {run(4, a.size()), run(8 + a.size(), b.size())}},
        {"a page whose checksum fails is left out, the next one is found", a + badChecksum + b, {},
         {run(0, a.size()), run(a.size() + badChecksum.size(), b.size())}},
        // Each of these claims a body that reaches into the next page, or past the end.
        {"page headers whose checksums fail", headers + a + headers, {}, {run(headers.size(), a.size())}},
        {"\"OggS\" at every fourth byte", everyFourth + b + everyFourth, {}, {run(everyFourth.size(), b.size())}},
        {"a page cut short at the end", a + b.substr(0, b.size() - 1), {}, {run(0, a.size())}},
        {"a page that runs into a hole, and a page after the hole",
         a + zeroTail + std::string(100000, '\0') + b,
         {run(a.size() + zeroTail.size() - 20000, 20000 + 100000)},
         {run(0, a.size() + zeroTail.size()), run(a.size() + zeroTail.size() + 100000, b.size())}},
        {"nothing but holes and junk", std::string(5000, 'j') + std::string(100000, '\0'), {run(5000, 100000)}, {}},
    };
    for (const Case& c : cases) {
        HoledSource source(c.bytes, c.holes);
        const Runs pages = audio::oggPages(source);
        ASSERT_EQ(pages.size(), c.pages.size()) << c.name;
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].from, c.pages[i].from) << c.name << ", run " << i;
            EXPECT_EQ(pages[i].to, c.pages[i].to) << c.name << ", run " << i;
        }
    }
}

TEST(StreamingDecoder, GivesTheWholeDecodingInAnyPiecesAndSeeksToTheFrame) {
    const std::string ogg = soundtest::encodeOgg(44100, 2, 50000, [](long f, int c) { return ((f * (c + 3)) % 400) / 800.0f; });
    const std::vector<int16_t> whole = soundtest::decodeOgg(ogg);
    audio::OpenError why{};
    auto d = audio::Decoder::open(audio::memorySource(reinterpret_cast<const uint8_t*>(ogg.data()), ogg.size()), why);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->lengthFrames(), whole.size() / 2);
    std::vector<int16_t> got(whole.size() + 64);
    size_t at = 0;
    for (size_t piece = 1; at < whole.size() / 2; piece = piece * 3 % 4093 + 1) at += d->read(got.data() + at * 2, piece);
    EXPECT_EQ(at, whole.size() / 2);
    EXPECT_EQ(d->read(got.data(), 10), 0u) << "nothing after the end";
    EXPECT_EQ(std::memcmp(got.data(), whole.data(), whole.size() * 2), 0);

    for (uint64_t frame : {uint64_t{0}, uint64_t{12345}, uint64_t{49999}}) {
        ASSERT_TRUE(d->seek(frame));
        int16_t two[4] = {};
        const size_t n = d->read(two, 2);
        ASSERT_GE(n, 1u);
        EXPECT_EQ(std::memcmp(two, whole.data() + frame * 2, n * 4), 0) << frame;
    }
    EXPECT_FALSE(d->seek(50000));
}

TEST(StreamingDecoder, MoreChannelsThanVorbisLaysOutAreHeardOnBothSidesAlike) {
    // 255 channels, the most a Vorbis stream holds, each near full scale.
    const std::string ogg =
        soundtest::encodeOgg(44100, 255, 3000, [](long f, int c) { return 0.9f * std::sin(0.05f * f + 0.3f * c); });
    const std::vector<int16_t> whole = soundtest::decodeOgg(ogg);
    audio::OpenError why{};
    auto d = audio::Decoder::open(audio::memorySource(reinterpret_cast<const uint8_t*>(ogg.data()), ogg.size()), why);
    ASSERT_TRUE(d);
    const size_t frames = whole.size() / 255;
    ASSERT_EQ(d->lengthFrames(), frames);
    std::vector<int16_t> got(frames * 2);
    ASSERT_EQ(d->read(got.data(), frames), frames);
    for (size_t f = 0; f < frames; ++f) {
        double mean = 0;
        for (size_t c = 0; c < 255; ++c) mean += whole[f * 255 + c];
        mean /= 255;
        ASSERT_NEAR(got[f * 2], mean, 1.0) << "frame " << f;
        ASSERT_EQ(got[f * 2 + 1], got[f * 2]) << "frame " << f;
    }
}

TEST(HeardPosition, IsWhatWasHandedLessTheBuffersStillToBeHeard) {
    constexpr uint64_t P = 1000;                       // frames per hand-over
    constexpr int64_t at = 5'000'000'000;              // the last hand-over, in ns
    const auto after = [](double frames) { return at + static_cast<int64_t>(frames / 44100 * 1e9) + 1; };
    audio::Timeline t;
    t.handle = 1;
    t.running = true;
    t.length = 400000 * 4;
    t.period = P;
    t.handedAt = at;
    struct Case {
        const char* name;
        uint64_t handed, segmentOut, segmentPos;
        bool loop;
        double framesSince;  // time since the last hand-over, in frames
        uint64_t frame;      // expected position, in frames
    };
    const std::vector<Case> cases = {
        // Three periods are still to be heard right after a hand-over.
        {"just handed", 10 * P, 0, 0, true, 0, 7 * P},
        {"half a period later", 10 * P, 0, 0, true, P / 2, 7 * P + P / 2},
        // A late hand-over holds at the end of what the device had.
        {"late hand-over", 10 * P, 0, 0, true, 5 * P, 8 * P},
        {"the next hand-over goes on from there", 11 * P, 0, 0, true, 0, 8 * P},
        // Nothing of the stream heard yet: it stays where it was started or sought.
        {"after a seek", 10 * P, 9 * P, 1234, true, 0, 1234},
        {"first of the sought music heard", 12 * P, 9 * P, 1234, true, 1, 1235},
        {"before three hand-overs", 2 * P, 0, 0, true, P, 0},
        // Past the end: round again, or stay at the end.
        {"looping", 400000 + 4 * P, 0, 0, true, 0, P},
        {"not looping", 400000 + 4 * P, 0, 0, false, 0, 400000},
    };
    for (const Case& c : cases) {
        t.handed = c.handed;
        t.segmentOut = c.segmentOut;
        t.segmentPos = c.segmentPos * 4;
        t.loop = c.loop;
        EXPECT_EQ(t.position(after(c.framesSince)), c.frame * 4) << c.name;
    }
    t.running = false;
    t.segmentPos = 1234 * 4;
    EXPECT_EQ(t.position(after(P)), 1234u * 4) << "held";
}
