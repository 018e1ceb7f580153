// The data the build makes for the show: the archive verifies and holds
// exactly the sixteen entries the start-up loads, every image decodes, the
// shader entries are our sources, and the music is long enough to end the show.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "child.h"
#include "files/native/md5.h"
#include "files/packed.h"

namespace {

namespace packed = files::packed;

struct Archive {
    std::vector<std::uint8_t> bytes;
    std::vector<packed::File> index;

    // The entry's plain data.
    std::vector<std::uint8_t> data(const packed::File& f) const
    {
        std::vector<std::uint8_t> d(bytes.begin() + f.f_offset, bytes.begin() + f.f_offset + f.f_len);
        if (f.f_format.isEncrypted) files::native::xor_buffer(d.data(), packed::archiveKeyA(), f.f_len, 4096);
        return d;
    }
};

const Archive& builtArchive()
{
    static const Archive a = [] {
        Archive r;
        std::string raw = testsupport::readFile(testsupport::buildDemoDir() + "/stuff.dat");
        r.bytes.assign(raw.begin(), raw.end());
        auto scanned = packed::scanArchive(r.bytes.data(), r.bytes.size());
        if (auto* failure = std::get_if<packed::ScanFailure>(&scanned)) ADD_FAILURE() << failure->line;
        else r.index = std::get<std::vector<packed::File>>(scanned);
        return r;
    }();
    return a;
}

TEST(ShippedArchive, VerifiesAndHoldsExactlyTheSixteenEntriesScrambled)
{
    const std::vector<std::string> expected = {
        "moire01.jpg", "moire02.jpg", "hatter16.png", "hatter30.png", "psy06.png", "psy15.png",
        "nebula.jpg", "psy02.png", "newtitle01.png", "newtitle02.png", "newtitle03.png", "fak.jpg",
        "Shaders/blur.vsh", "Shaders/blur.fsh", "Shaders/offset.vsh", "Shaders/offset.fsh"};
    std::vector<std::string> names;
    for (const auto& f : builtArchive().index) {
        names.push_back(f.f_name);
        EXPECT_TRUE(f.f_format.isEncrypted) << f.f_name;
        EXPECT_FALSE(f.f_format.isCompressed) << f.f_name;
    }
    EXPECT_EQ(names, expected);
}

TEST(ShippedArchive, EveryImageDecodesWithItsComponents)
{
    struct Case {
        const char* name;
        int components;
    };
    // Pictures are RGB (JPEG is written as colour even when grey), titles RGBA.
    const Case cases[] = {{"moire01.jpg", 3},    {"moire02.jpg", 3},    {"hatter16.png", 3},   {"hatter30.png", 3},
                          {"psy06.png", 3},      {"psy15.png", 3},      {"nebula.jpg", 3},     {"psy02.png", 3},
                          {"newtitle01.png", 4}, {"newtitle02.png", 4}, {"newtitle03.png", 4}, {"fak.jpg", 3}};
    const Archive& a = builtArchive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const packed::File* entry = nullptr;
        for (const auto& f : a.index)
            if (f.f_name == c.name) entry = &f;
        ASSERT_NE(entry, nullptr);
        auto data = a.data(*entry);
        int w = 0, h = 0, n = 0;
        stbi_uc* px = stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &w, &h, &n, 0);
        ASSERT_NE(px, nullptr) << stbi_failure_reason();
        EXPECT_EQ(n, c.components);
        EXPECT_GE(w, 256);
        EXPECT_GE(h, 256);
        EXPECT_LE(w * h, 1024 * 1024);  // uploads stay quick on a software renderer
        if (n == 4) {
            // Titles: some opaque text, mostly transparent, never coloured.
            long opaque = 0, clear = 0, tinted = 0;
            for (long i = 0; i < static_cast<long>(w) * h; ++i) {
                const stbi_uc* p = px + 4 * i;
                opaque += p[3] > 200;
                clear += p[3] == 0;
                tinted += p[0] != 255 || p[1] != 255 || p[2] != 255;
            }
            EXPECT_GT(opaque, 1000);
            EXPECT_GT(clear, static_cast<long>(w) * h / 2);
            EXPECT_EQ(tinted, 0);
        }
        stbi_image_free(px);
    }
}

TEST(ShippedArchive, ShaderEntriesAreTheSourcesAsWritten)
{
    const Archive& a = builtArchive();
    for (const auto& f : a.index) {
        if (f.f_name.rfind("Shaders/", 0) != 0) continue;
        auto data = a.data(f);
        EXPECT_EQ(std::string(data.begin(), data.end()),
                  testsupport::readFile(std::string(TARVELON_SOURCE_DIR) + "/assets/" + f.f_name))
            << f.f_name;
    }
}

TEST(ShippedMusic, IsStereoAt44100HzAndOutlastsTheShow)
{
    std::string path = testsupport::buildDemoDir() + "/zaj2.ogg";
    OggVorbis_File vf;
    ASSERT_EQ(ov_fopen(path.c_str(), &vf), 0);
    vorbis_info* info = ov_info(&vf, -1);
    EXPECT_EQ(info->rate, 44100);
    EXPECT_EQ(info->channels, 2);
    // The show ends at music time 154412 ms; the file must not loop before that.
    EXPECT_GE(ov_pcm_total(&vf, -1), 156L * 44100);
    ov_clear(&vf);
}

// The strobe's first phrase (show beat 32, no drums yet) has an accent on each
// of its 22 hits: the sound right after a hit is louder than just before.
TEST(ShippedMusic, AccentsTheFirstStrobePhraseOnTheBeatGrid)
{
    const double hits[] = {0,    532,  1061, 1238, 1414, 1944, 2473, 2605, 2738, 2827, 3356,
                           3885, 4062, 4238, 4767, 5650, 6180, 6708, 6885, 7061, 8120, 9179};
    const double phraseMs = 1412.0 + 32 * 60000.0 / 170.0;  // show time 0 is music time 1412 ms
    const long first = static_cast<long>((phraseMs - 100) * 44.1);
    std::string path = testsupport::buildDemoDir() + "/zaj2.ogg";
    OggVorbis_File vf;
    ASSERT_EQ(ov_fopen(path.c_str(), &vf), 0);
    ASSERT_EQ(ov_pcm_seek(&vf, first), 0);
    std::vector<float> mono;
    while (mono.size() < 11 * 44100UL) {
        float** pcm;
        int section;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        ASSERT_GT(n, 0);
        for (long i = 0; i < n; ++i) mono.push_back(0.5f * (pcm[0][i] + pcm[1][i]));
    }
    ov_clear(&vf);
    auto rms = [&](double fromMs, double toMs) {
        long a = static_cast<long>((fromMs - phraseMs + 100) * 44.1), b = static_cast<long>((toMs - phraseMs + 100) * 44.1);
        double sum = 0;
        for (long i = a; i < b; ++i) sum += mono[i] * mono[i];
        return std::sqrt(sum / (b - a));
    };
    for (double hit : hits) {
        double at = phraseMs + hit;
        // Hits follow each other within 90 ms, so the previous one still rings.
        EXPECT_GT(rms(at + 1, at + 20), 1.15 * rms(at - 20, at - 1)) << "hit at " << hit << " ms";
    }
}

}  // namespace
