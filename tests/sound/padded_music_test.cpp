// Music files that end in a run of zero bytes, as a preallocated or partly
// written download leaves them: the decoder is shown the file only up to the
// end of its last whole page, so it opens as promptly as without the padding
// and gives the same length and the same samples; a file without a whole
// page fails as it did.
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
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

// What the decoder made of a file.
struct Opened {
    bool ok = false;
    audio::OpenError why{};
    std::uint64_t end = 0;  // where the last whole page ends
    std::uint64_t frames = 0;
    std::vector<std::int16_t> samples;
};

// Opens and decodes the file as the library does, giving up after a minute:
// the open then runs on in the background until the test program ends.
std::optional<Opened> openAndDecode(const std::string& path) {
    auto result = std::make_shared<std::promise<Opened>>();
    std::future<Opened> done = result->get_future();
    std::thread([path, result] {
        Opened o;
        if (auto source = audio::fileSource(path.c_str(), 0, 0, o.why)) o.end = audio::oggEnd(*source);
        auto decoder = audio::Decoder::open(audio::fileSource(path.c_str(), 0, 0, o.why), o.why);
        if (decoder) {
            o.ok = true;
            o.frames = decoder->lengthFrames();
            o.samples.resize(o.frames * 2);
            o.samples.resize(decoder->read(o.samples.data(), o.frames) * 2);
        }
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
