// scripts/test runs the suite in build/ and build-asan/, each in its turn
// beside other builds, from its own clone whatever CDPATH says; a pass that
// runs no test has failed. It runs as it is, from a copy of the tree whose
// install and build steps do nothing and whose build folders hold CTest's
// list of tests.
#include <child.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "script_tree.h"

namespace {

namespace fs = std::filesystem;

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(TestScript, PassesOnlyWhenBothPassesRanTheirTests) {
    struct Case {
        std::string name;
        // What each build folder's list of tests says.
        std::string tests;
        int status;
        std::string end;  // how standard output ends
        bool lockHeld = false;
        // Typed at the clone's root, reached by a path with a space, with
        // CDPATH naming another clone.
        bool typedAtRoot = false;
    };
    const std::string one = "add_test(passes /bin/true)\n";
    const std::vector<Case> cases = {
        // Configured with the tests off: CTest finds none and says so, but
        // ends with status 0 unless told otherwise.
        {"no tests in either build", "", 1,
         "== FAILED\nnormal: the tests failed\nAddressSanitizer + UndefinedBehaviorSanitizer: the tests failed\n"},
        {"another build under way", one, 0, "== all passed\n", true},
        {"typed at the clone's root with CDPATH set", one, 0, "== all passed\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::progress(c.name + ": waiting for the script to end");
        testsupport::TempDir tree, other;
        for (const testsupport::TempDir* t : {&tree, &other}) {
            scripttree::copyScripts(*t, {"test"});
            t->write("scripts/install-deps", "#!/bin/sh\n");
            fs::permissions(t->file("scripts/install-deps"), fs::perms::owner_all, fs::perm_options::add);
        }
        for (const char* dir : {"build", "build-asan"}) {
            fs::create_directories(tree.file(dir));
            tree.write(std::string(dir) + "/CTestTestfile.cmake", c.tests);
        }
        const testsupport::RunResult r = scripttree::runScript(
            tree, "test", {}, {{"PATH", scripttree::searchPath(tree)}}, c.typedAtRoot, c.lockHeld, other);
        EXPECT_EQ(r.status, c.status) << testsupport::describe(r);
        EXPECT_TRUE(endsWith(r.out, c.end)) << testsupport::describe(r);
        EXPECT_FALSE(fs::exists(other.file("build"))) << "it ran in another clone";
    }
}

// What CI calls runs its own clone's scripts/test, whatever CDPATH says.
TEST(TestScript, CiRunsItsOwnCloneWhateverCdpathSays) {
    testsupport::TempDir tree, other, place;
    for (const testsupport::TempDir* t : {&tree, &other}) {
        fs::create_directories(t->file(".ci"));
        fs::create_directories(t->file("scripts"));
        testsupport::copyFile(TARVELON_SOURCE_DIR "/.ci/run", t->file(".ci/run"));
        t->write("scripts/test", "#!/bin/sh\n: >\"$0.ran\"\n");
        for (const char* name : {".ci/run", "scripts/test"})
            fs::permissions(t->file(name), fs::perms::owner_all, fs::perm_options::add);
    }
    fs::create_directory_symlink(tree.path(), place.file("a clone"));
    const auto r = testsupport::run({"/bin/sh", "-c", "cd \"$0\" && exec .ci/run", place.file("a clone")},
                                    {{"CDPATH", other.path()}}, testsupport::patienceSeconds);
    EXPECT_EQ(r.status, 0) << testsupport::describe(r);
    EXPECT_TRUE(fs::exists(tree.file("scripts/test.ran"))) << testsupport::describe(r);
    EXPECT_FALSE(fs::exists(other.file("scripts/test.ran"))) << "the other clone's scripts/test ran";
}

}  // namespace
