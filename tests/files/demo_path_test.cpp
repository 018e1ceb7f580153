#include "files/demo_path.h"

#include <gtest/gtest.h>

#include "child.h"
#include "util/exe_path.h"

using namespace files::demo_path;

TEST(DemoPath, StartsAsDotSlashThenHoldsTheExecutablesFolder) {
    EXPECT_EQ(getDemoPath(), "./");
    initDemoPath();
    const std::string dir = getDemoPath();
    EXPECT_EQ(dir, util::exe_path::getExeLocation().first);
    EXPECT_EQ(dir.back(), '/');
    EXPECT_TRUE(doesFileExist(dir + util::exe_path::getExeLocation().second));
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
