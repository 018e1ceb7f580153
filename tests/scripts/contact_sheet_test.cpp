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

#include "script_tree.h"

namespace {

namespace fs = std::filesystem;

using scripttree::bigEndian;

TEST(ContactSheet, LaysTheTwelveImagesOutFourAcrossAndThreeDown) {
    testsupport::TempDir tree;
    scripttree::copyScripts(tree, {"contact-sheet"});
    fs::create_directories(tree.file("build/assets/images/out"));
    std::size_t images = 0;
    for (const auto& e : fs::directory_iterator(TARVELON_IMAGES_DIR)) {
        testsupport::copyFile(e.path(), tree.file("build/assets/images/out/") + e.path().filename().string());
        ++images;
    }
    ASSERT_EQ(images, 12u) << "the build's images are not all made";

    const auto r = testsupport::run({tree.file("scripts/contact-sheet")},
                                    {{"PATH", scripttree::searchPath(tree)}},
                                    testsupport::patienceSeconds);
    EXPECT_EQ(r.status, 0) << testsupport::describe(r);
    EXPECT_EQ(r.out, "wrote docs/contact-sheet.png\n") << testsupport::describe(r);

    ASSERT_EQ(scripttree::namesIn(tree, "docs"), std::vector<std::string>{"contact-sheet.png"});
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
