// scripts/contact-sheet lays the show's twelve images out on one sheet in
// docs/, four across and three down. It runs as it is, from a copy of the
// tree whose build step does nothing and whose build folder holds the images
// this build made.
#include <child.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[i]);
    return v;
}

TEST(ContactSheet, LaysTheTwelveImagesOutFourAcrossAndThreeDown) {
    testsupport::TempDir tree;
    const fs::path source = TARVELON_SOURCE_DIR;
    fs::create_directories(tree.file("scripts"));
    for (const char* name : {"contact-sheet", "common.bash"})
        fs::copy_file(source / "scripts" / name, tree.file("scripts/") + name);
    fs::create_directories(tree.file("src/sound"));
    fs::copy_file(source / "src/sound/sound.h", tree.file("src/sound/sound.h"));
    fs::create_directories(tree.file("build/assets/images/out"));
    std::size_t images = 0;
    for (const auto& e : fs::directory_iterator(TARVELON_IMAGES_DIR)) {
        testsupport::copyFile(e.path(), tree.file("build/assets/images/out/") + e.path().filename().string());
        ++images;
    }
    ASSERT_EQ(images, 12u) << "the build's images are not all made";
    // The build step: already done.
    fs::create_directories(tree.file("bin"));
    tree.write("bin/cmake", "#!/bin/sh\n");
    for (const char* name : {"scripts/contact-sheet", "bin/cmake"})
        fs::permissions(tree.file(name), fs::perms::owner_all, fs::perm_options::add);

    const auto r = testsupport::run({tree.file("scripts/contact-sheet")},
                                    {{"PATH", tree.file("bin") + ":" + std::getenv("PATH")}},
                                    testsupport::patienceSeconds);
    EXPECT_EQ(r.status, 0) << testsupport::describe(r);
    EXPECT_EQ(r.out, "wrote docs/contact-sheet.png\n") << testsupport::describe(r);

    std::vector<std::string> docs;
    for (const auto& e : fs::directory_iterator(tree.file("docs"))) docs.push_back(e.path().filename());
    ASSERT_EQ(docs, std::vector<std::string>{"contact-sheet.png"});
    const std::string png = tree.read("docs/contact-sheet.png");
    ASSERT_GE(png.size(), 26u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // Tiles of 256 and 6 around each side, a label line under each.
    EXPECT_EQ(bigEndian(png, 16), 4u * 268u);
    EXPECT_GT(bigEndian(png, 20), 3u * 268u);
    EXPECT_LT(bigEndian(png, 20), 3u * (268u + 40u));
    EXPECT_EQ(static_cast<int>(png[25]), 3) << "not a palette image";
}

}  // namespace
