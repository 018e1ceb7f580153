#include "files/packed_image.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <limits>
#include <variant>

#include "archive_builder.h"
#include "child.h"
#include "death.h"
#include "files/demo_path.h"
#include "files/packed.h"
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

class PackedImage : public testing::Test {
protected:
    void SetUp() override {
        std::string a;
        for (const auto& [name, data] : std::vector<std::pair<std::string, std::string>>{
                 {"rgba.png", png(5, 3, 4)}, {"rgb.png", png(4, 4, 3)}, {"ga.png", png(2, 2, 2)},
                 {"colour.jpg", jpg(16, 8, 3)}, {"grey.png", png(8, 8, 1)},
                 {"Shaders/blur.vsh", "void main() {}"}, {"empty.png", ""}})
            a += testsupport::archiveEntry(name, data);
        dir_.write("stuff.dat", a);
        files::demo_path::demoPathVar().write(dir_.path() + "/");
        std::vector<std::uint8_t> buffer(a.begin(), a.end());
        fp::archiveIndexVar().write(std::get<std::vector<fp::File>>(fp::scanArchive(buffer.data(), buffer.size())));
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

TEST_F(PackedImage, ImagesBeyondTheLargestSideFailLikeABadDecode) {
    // rgba.png is 5 wide and 3 high, colour.jpg 16 x 8: the bound holds for both sides and both formats.
    fp::setLargestImageSide(4);
    for (const char* name : {"rgba.png", "colour.jpg"}) {
        EXPECT_THROW((void)fp::loadPackedImage(name).width(), util::PatternFail) << name;
    }
    EXPECT_EQ(fp::loadPackedImage("rgb.png").width(), 4);  // exactly the bound
    fp::setLargestImageSide(5);
    EXPECT_EQ(fp::loadPackedImage("rgba.png").width(), 5);
    fp::setLargestImageSide(std::numeric_limits<std::int32_t>::max());

    // Decoding ahead may start before the bound is known: what is taken
    // after the bound is set is held to it all the same.
    {
        fp::PackedImagesAhead ahead({"rgba.png", "rgb.png", "colour.jpg"}, 3);
        fp::setLargestImageSide(4);
        EXPECT_THROW((void)ahead.take(0).width(), util::PatternFail);
        EXPECT_EQ(ahead.take(1).width(), 4);
        EXPECT_THROW((void)ahead.take(2).width(), util::PatternFail);
    }
    fp::setLargestImageSide(std::numeric_limits<std::int32_t>::max());
}
