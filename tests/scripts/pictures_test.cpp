// scripts/pictures makes a picture of the show at a held show time into
// docs/, a PNG of the size asked for, and leaves nothing in its temporary
// folder. It runs as it is, from a copy of the tree whose build step does
// nothing and whose build folder holds the show and the audio library's
// double.
#include <child.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bass_double.h"
#include "script_tree.h"

namespace {

namespace fs = std::filesystem;

using scripttree::bigEndian;

TEST(Pictures, WritesOnePictureOfTheSizeAskedAndLeavesNoTemporaryFiles) {
    testsupport::TempDir tree;
    scripttree::copyScripts(tree, {"pictures", "with-xvfb"});
    fs::create_directories(tree.file("build/demo"));
    for (const char* name : {"tarvelon", "stuff.dat"}) {
        const std::string from = testsupport::buildDemoDir() + "/" + name;
        if (!fs::exists(from)) GTEST_SKIP() << "no " << name << " in the build's demo folder";
        testsupport::copyFile(from, tree.file("build/demo/") + name);
    }
    fs::create_directories(tree.file("build/testlib/bass_double"));
    testsupport::copyFile(bassdouble::libraryPath(), tree.file("build/testlib/bass_double/libbass.so"));
    fs::create_directories(tree.file("tmp"));
    fs::create_directories(tree.file("docs"));

    // The double's reads file holds the position beside the count: a script
    // that reads one number fails on it.
    const auto r = testsupport::run({tree.file("scripts/pictures"), "27998"},
                                    {{"DISPLAY", ""},
                                     {"TARVELON_ON_XVFB", ""},
                                     {"PICTURE_SIZE", "80x45"},
                                     {"TMPDIR", tree.file("tmp")},
                                     {"PATH", scripttree::searchPath(tree)}},
                                    testsupport::patienceSeconds);
    EXPECT_EQ(r.status, 0) << testsupport::describe(r);
    EXPECT_EQ(r.out, "wrote docs/frame-27998.png\n") << testsupport::describe(r);

    const std::vector<std::string> docs = scripttree::namesIn(tree, "docs");
    EXPECT_EQ(docs, std::vector<std::string>{"frame-27998.png"});
    if (docs.size() == 1) {
        const std::string png = tree.read("docs/frame-27998.png");
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        EXPECT_EQ(bigEndian(png, 16), 80u);
        EXPECT_EQ(bigEndian(png, 20), 45u);
    }

    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(tree.file("tmp"))) left.push_back(fs::relative(e.path(), tree.file("tmp")));
    EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
