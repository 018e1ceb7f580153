// scripts/contact-sheet lays the show's twelve images out on one sheet in
// docs/, four across and three down, and replaces the sheet only with a whole
// new one. It waits its turn to build and works in its own clone whatever
// CDPATH says. It runs as it is, from a copy of the tree whose build step
// does nothing and whose build folder holds the images this build made.
#include <child.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "script_tree.h"

namespace {

namespace fs = std::filesystem;

using scripttree::bigEndian;

TEST(ContactSheet, LaysTheTwelveImagesOutOrKeepsTheOldSheet) {
    const std::string waiting = "waiting for another build in build/ to end\n";
    // The sheet from an earlier run, which only a whole new one replaces.
    const std::string old = "an earlier sheet";
    struct Case {
        std::string name;
        int status;
        std::string out;
        std::function<void(const testsupport::TempDir&)> prepare = {};
        bool lockHeld = false;
        // Typed at the clone's root, reached by a path with a space, with
        // CDPATH naming another clone.
        bool typedAtRoot = false;
    };
    const std::vector<Case> cases = {
        {"the twelve images", 0, "wrote docs/contact-sheet.png\n"},
        {"another build under way", 0, waiting + "wrote docs/contact-sheet.png\n", {}, true},
        {"typed at the clone's root with CDPATH set", 0, "wrote docs/contact-sheet.png\n", {}, false, true},
        // montage still writes a sheet, and fails.
        {"an image that cannot be read", 1, "",
         [](const testsupport::TempDir& tree) { tree.write("build/assets/images/out/psy06.png", "not an image"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::progress(c.name + ": waiting for the script to end");
        testsupport::TempDir tree, other;
        scripttree::copyScripts(tree, {"contact-sheet"});
        scripttree::copyScripts(other, {"contact-sheet"});
        fs::create_directories(tree.file("build/assets/images/out"));
        std::size_t images = 0;
        for (const auto& e : fs::directory_iterator(TARVELON_IMAGES_DIR)) {
            testsupport::copyFile(e.path(), tree.file("build/assets/images/out/") + e.path().filename().string());
            ++images;
        }
        ASSERT_EQ(images, 12u) << "the build's images are not all made";
        fs::create_directories(tree.file("docs"));
        tree.write("docs/contact-sheet.png", old);
        if (c.prepare) c.prepare(tree);
        const testsupport::RunResult r = scripttree::runScript(
            tree, "contact-sheet", {}, {{"PATH", scripttree::searchPath(tree)}}, c.typedAtRoot, c.lockHeld, other);
        EXPECT_EQ(r.status, c.status) << testsupport::describe(r);
        EXPECT_EQ(r.out, c.out) << testsupport::describe(r);
        EXPECT_FALSE(fs::exists(other.file("docs"))) << "it wrote into another clone";

        EXPECT_EQ(scripttree::namesIn(tree, "docs"), std::vector<std::string>{"contact-sheet.png"});
        const std::string png = tree.read("docs/contact-sheet.png");
        if (c.status != 0) {
            EXPECT_EQ(png, old) << "the sheet was replaced by a failed one";
            continue;
        }
        // The rows after this one still run.
        if (png.size() < 26u) {
            ADD_FAILURE() << "not a PNG: " << png;
            continue;
        }
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        // Tiles of 256 and 6 around each side, a label line under each.
        EXPECT_EQ(bigEndian(png, 16), 4u * 268u);
        EXPECT_GT(bigEndian(png, 20), 3u * 268u);
        EXPECT_LT(bigEndian(png, 20), 3u * (268u + 40u));
        EXPECT_EQ(static_cast<int>(png[25]), 3) << "not a palette image";
    }
}

}  // namespace
