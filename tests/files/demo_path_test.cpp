/*
 * Checks that the demo path reads "./" before initDemoPath and afterwards holds this test
 * program's canonical folder with a trailing slash, and that doesFileExist accepts a written file
 * but rejects a directory, a missing name, a path below a file and the empty string.
 */
#include "files/demo_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "child.h"

using namespace files::demo_path;

TEST(DemoPath, StartsAsDotSlashThenHoldsTheExecutablesFolder) {
    EXPECT_EQ(getDemoPath(), "./");
    initDemoPath();
    // The folder the build put this program into, with its separator.
    EXPECT_EQ(getDemoPath(), std::filesystem::canonical(TEST_PROGRAM_DIR).string() + "/");
}

TEST(DemoPath, OnlyFilesThatAreNotDirectoriesExist) {
    testsupport::TempDir dir;
    dir.write("f", "x");
    EXPECT_TRUE(doesFileExist(dir.file("f")));
    EXPECT_FALSE(doesFileExist(dir.path()));
    EXPECT_FALSE(doesFileExist(dir.file("missing")));
    EXPECT_FALSE(doesFileExist(dir.file("f/below")));
    EXPECT_FALSE(doesFileExist(""));
}
