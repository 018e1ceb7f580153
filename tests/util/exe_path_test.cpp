/*
 * Checks that splitPath cuts a path just after its last slash or backslash, and that
 * getExeLocation finds this test program.
 */
#include "util/exe_path.h"

#include <gtest/gtest.h>

using util::exe_path::splitPath;

TEST(ExePath, SplitsAtTheLastSeparatorOfEitherKind) {
    // A drive prefix with no separator, as in "C:show.exe", stays in the directory part; a
    // trailing separator leaves the file part empty.
    const struct {
        std::string path, dir, file;
    } cases[] = {
        {"C:\\demo\\bin\\show.exe", "C:\\demo\\bin\\", "show.exe"},
        {"C:/demo/show.exe", "C:/demo/", "show.exe"},
        {"/usr/lib\\odd/tarvelon", "/usr/lib\\odd/", "tarvelon"},
        {"a\\b/c\\d", "a\\b/c\\", "d"},
        {"show.exe", "", "show.exe"},
        {"C:show.exe", "C:", "show.exe"},
        {"/tarvelon", "/", "tarvelon"},
        {"dir/", "dir/", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const auto [dir, file] = splitPath(c.path);
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(file, c.file) << c.path;
        // Joining the parts must give the path back, so no character is dropped or doubled.
        EXPECT_EQ(dir + file, c.path);
    }
}

TEST(ExePath, LocatesThisTestProgram) {
    const auto [dir, file] = util::exe_path::getExeLocation();
    // The directory is expected to be absolute and to end in its separator.
    EXPECT_EQ(file, "util_exe_path_test");
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir.back(), '/');
}
