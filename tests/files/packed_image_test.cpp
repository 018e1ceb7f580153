#include "files/packed_image.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <variant>

#include "archive_builder.h"
#include "child.h"
#include "death.h"
#include "files/packed.h"
#include "foreign_images.h"
#include "util/failure.h"

namespace fp = files::packed;

namespace {

void append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), std::size_t(size));
}

// A w x h picture of `comp` components whose top-left pixel is 10, 20, 30, 40
// (as far as it has components) and whose other pixels are 200.
std::string picture(int w, int h, int comp) {
    std::string px(std::size_t(w * h * comp), char(200));
    for (int c = 0; c < comp; ++c) px[std::size_t(c)] = char(10 * (c + 1));
    return px;
}

std::string png(int w, int h, int comp) {
    std::string out, px = picture(w, h, comp);
    stbi_write_png_to_func(append, &out, w, h, comp, px.data(), w * comp);
    return out;
}

// stb_image_write always writes three-component JPEGs.
std::string jpg(int w, int h, int comp) {
    std::string out, px = picture(w, h, comp);
    stbi_write_jpg_to_func(append, &out, w, h, comp, px.data(), 100);
    return out;
}

// A PNG's signature and header alone, declaring a grey w x h picture: no
// pixel of it can be decoded.
std::string pngHeaderOnly(std::uint32_t w, std::uint32_t h) {
    using testsupport::foreign::be32;
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
           std::string("\x08\x00\x00\x00\x00", 5) + be32(0);
}

class PackedImage : public testing::Test {
protected:
    void SetUp() override {
        std::vector<std::pair<std::string, std::string>> entries = {
            {"rgba.png", png(5, 3, 4)}, {"rgb.png", png(4, 4, 3)}, {"ga.png", png(2, 2, 2)},
            {"colour.jpg", jpg(16, 8, 3)}, {"grey.png", png(8, 8, 1)}, {"Shaders/blur.vsh", "void main() {}"},
            {"empty.png", ""}, {"wide.png", png(2100, 1, 1)}, {"huge.png", pngHeaderOnly(16400, 8)}};
        for (const auto& [kind, data] : testsupport::foreign::all()) entries.emplace_back(kind, data);
        std::string a;
        for (const auto& [name, data] : entries) a += testsupport::archiveEntry(name, data);
        dir_.write("stuff.dat", a);
        ASSERT_EQ(fp::loadArchive(dir_.file("stuff.dat")), std::nullopt);
    }
    testsupport::TempDir dir_;
};

}  // namespace

TEST_F(PackedImage, DecodesWithTheStoredComponents) {
    const struct {
        const char* name;
        int w, h, comp;
    } cases[] = {{"rgba.png", 5, 3, 4}, {"rgb.png", 4, 4, 3}, {"ga.png", 2, 2, 2}, {"colour.jpg", 16, 8, 3},
                 {"grey.png", 8, 8, 1}};
    for (const auto& c : cases) {
        const fp::DecodedImage img = fp::loadPackedImage(c.name);
        EXPECT_EQ(img.width(), c.w) << c.name;
        EXPECT_EQ(img.height(), c.h) << c.name;
        EXPECT_EQ(img.components(), c.comp) << c.name;
        ASSERT_NE(img.pixels(), nullptr);
    }
    // Top row first: the first bytes are the top-left pixel, the last pixel is plain.
    const fp::DecodedImage rgba = fp::loadPackedImage("rgba.png");
    EXPECT_EQ(std::vector<int>(rgba.pixels(), rgba.pixels() + 4), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(rgba.pixels()[5 * 3 * 4 - 1], 200);
}

TEST_F(PackedImage, ConvertsToTheRequestedComponents) {
    const fp::DecodedImage jpg4 = fp::loadPackedImageWith("colour.jpg", 4);
    EXPECT_EQ(jpg4.components(), 4);
    for (int i = 0; i < 16 * 8; ++i) ASSERT_EQ(jpg4.pixels()[i * 4 + 3], 255) << i;

    const fp::DecodedImage png3 = fp::loadPackedImageWith("rgba.png", 3);
    EXPECT_EQ(png3.components(), 3);
    EXPECT_EQ(std::vector<int>(png3.pixels(), png3.pixels() + 4), (std::vector<int>{10, 20, 30, 200}));
}

TEST_F(PackedImage, AFailedDecodeSurfacesAtFirstUse) {
    for (const char* name : {"Shaders/blur.vsh", "empty.png"}) {
        const fp::DecodedImage img = fp::loadPackedImage(name);  // returns normally
        try {
            (void)img.width();
            ADD_FAILURE() << name;
        } catch (const util::PatternFail& e) {
            EXPECT_STREQ(e.what(), "Files\\Packed:272:0-22: Non-exhaustive patterns in function fromRight");
        }
        EXPECT_THROW((void)img.pixels(), util::PatternFail);
        EXPECT_THROW((void)img.components(), util::PatternFail);
    }
    EXPECT_THROW((void)fp::loadPackedImageWith("rgb.png", 7).height(), util::PatternFail);
}

TEST_F(PackedImage, AMissingEntryIsTheArchivesFatalLine) {
    EXPECT_STDOUT_EXIT(fp::loadPackedImage("fak.jpg"), 1, "fatal error: file not found: fak.jpg\n");
}

TEST_F(PackedImage, ImagesDecodedAheadFailAtTheirOwnTurnInListOrder) {
    // Read and decoded ahead, a missing entry must not end the process early.
    const fp::PackedRead missing = fp::tryReadPackedFile("fak.jpg");
    ASSERT_TRUE(std::holds_alternative<fp::ReadFailure>(missing));
    EXPECT_EQ(std::get<fp::ReadFailure>(missing).line, "fatal error: file not found: fak.jpg");

    {
        fp::PackedImagesAhead ahead({"rgb.png", "empty.png", "fak.jpg", "grey.png"});
        EXPECT_EQ(ahead.take(0).width(), 4);
        EXPECT_THROW((void)ahead.take(1).width(), util::PatternFail);
    }  // leaves without taking the rest

    EXPECT_STDOUT_EXIT(
        {
            fp::PackedImagesAhead ahead({"grey.png", "fak.jpg", "empty.png"});
            (void)ahead.take(0).width();
            (void)ahead.take(1);
        },
        1, "fatal error: file not found: fak.jpg\n");
}

TEST_F(PackedImage, OnlyJpegAndPngAreDecoded) {
    // Each of these is decoded, crashes or hangs in a decoder that knows its format.
    for (const auto& [kind, data] : testsupport::foreign::all()) {
        EXPECT_THROW((void)fp::loadPackedImage(kind).width(), util::PatternFail) << kind;
    }
    std::vector<std::string> names;
    for (const auto& [kind, data] : testsupport::foreign::all()) names.push_back(kind);
    fp::PackedImagesAhead ahead(names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_THROW((void)ahead.take(i).width(), util::PatternFail) << names[i];
    }
}

namespace {
// The size, components and whether there are pixels, or nothing for a failed decode.
struct Shape {
    int w, h, comp;
    bool pixels;
    bool operator==(const Shape& o) const { return w == o.w && h == o.h && comp == o.comp && pixels == o.pixels; }
};
std::ostream& operator<<(std::ostream& out, const Shape& s) {
    return out << s.w << "x" << s.h << "x" << s.comp << (s.pixels ? " with pixels" : " without pixels");
}
std::optional<Shape> shape(const fp::DecodedImage& img) {
    try {
        return Shape{img.width(), img.height(), img.components(), img.pixels() != nullptr};
    } catch (const util::PatternFail&) {
        return std::nullopt;
    }
}

class LargestSide {
public:
    explicit LargestSide(std::int32_t side) { fp::setLargestImageSide(side); }
    ~LargestSide() { fp::setLargestImageSide(std::numeric_limits<std::int32_t>::max()); }
};
}  // namespace

TEST_F(PackedImage, ImagesBeyondTheLargestSideKeepTheirHeaderAndAreNotDecoded) {
    {
        // rgba.png is 5 wide and 3 high, colour.jpg 16 x 8: the bound holds for both sides and both formats.
        LargestSide bound(4);
        EXPECT_EQ(shape(fp::loadPackedImage("rgba.png")), (Shape{5, 3, 4, false}));
        EXPECT_EQ(shape(fp::loadPackedImage("colour.jpg")), (Shape{16, 8, 3, false}));
        EXPECT_EQ(shape(fp::loadPackedImageWith("colour.jpg", 1)), (Shape{16, 8, 1, false}));
        EXPECT_EQ(shape(fp::loadPackedImage("rgb.png")), (Shape{4, 4, 3, true}));  // exactly the bound
    }
    {
        // Decoded, its missing pixels would fail it: it is not.
        LargestSide bound(16384);
        EXPECT_EQ(shape(fp::loadPackedImage("huge.png")), (Shape{16400, 8, 1, false}));
    }
    EXPECT_EQ(shape(fp::loadPackedImage("huge.png")), std::nullopt);

    // Decoding ahead may start before the bound is known: what is taken after
    // the bound is set is held to it all the same, whether it was decoded
    // ahead or, wider than any driver takes for certain, left for its turn.
    for (const std::int32_t side : {4, 2100, 2099}) {
        SCOPED_TRACE(side);
        fp::PackedImagesAhead ahead({"rgba.png", "rgb.png", "wide.png", "huge.png"}, 4);
        LargestSide bound(side);
        EXPECT_EQ(shape(ahead.take(0)), (Shape{5, 3, 4, side >= 5}));
        EXPECT_EQ(shape(ahead.take(1)), (Shape{4, 4, 3, true}));
        EXPECT_EQ(shape(ahead.take(2)), (Shape{2100, 1, 1, side >= 2100}));
        EXPECT_EQ(shape(ahead.take(3)), (Shape{16400, 8, 1, false}));
    }
}

TEST(PackedImageFuzzFindings, FailThroughTheImageRoadWithinTheirBytes) {
    // Each once made the decoder read or write outside its buffers, ask for
    // gigabytes or shift past its word; the sanitizer build sees a relapse.
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(IMAGE_REGRESSIONS_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << entry.path();
        const fp::DecodedImage image = fp::PackedImagesAhead::taken(fp::PackedImagesAhead::decodeAhead(bytes));
        EXPECT_THROW((void)image.width(), util::PatternFail) << entry.path();
        ++count;
    }
    EXPECT_EQ(count, 4u);
}
