// The audio library's own pieces without a device: how outputs are numbered
// (with device lists no test driver offers), and where a memory stream ends.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decode.h"
#include "devices.h"
#include "ogg.h"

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
