// scripts/fuzz refuses a time or a fuzzer it cannot run with one line naming
// it, before anything is built. It runs as it is, from a copy of the tree
// whose compiler and cmake only note that they were run.
#include <child.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "script_tree.h"

namespace {

namespace fs = std::filesystem;

TEST(Fuzz, RefusesWhatItCannotRunBeforeBuilding) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"a time that is not whole seconds", {"1.5"}, "fuzz: the time is a whole number of seconds above 0, not '1.5'\n"},
        // libFuzzer takes 0 for no limit at all.
        {"no time", {"0"}, "fuzz: the time is a whole number of seconds above 0, not '0'\n"},
        {"a fuzzer it does not have, after one it has", {"5", "archive", "arhive"},
         "fuzz: no fuzzer named arhive (archive, image, music)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir tree;
        scripttree::copyScripts(tree, {"fuzz"});
        // Where the script reads the archive's seeds.
        testsupport::copyFile(TARVELON_SOURCE_DIR "/CMakeLists.txt", tree.file("CMakeLists.txt"));
        tree.write("bin/clang++", "#!/bin/sh\necho \"$*\" >>\"$(dirname \"$0\")/../clang-calls\"\n");
        fs::permissions(tree.file("bin/clang++"), fs::perms::owner_all, fs::perm_options::add);
        std::vector<std::string> argv = {tree.file("scripts/fuzz")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = testsupport::run(argv, {{"PATH", scripttree::searchPath(tree)}}, testsupport::patienceSeconds);
        EXPECT_EQ(r.status, 2) << testsupport::describe(r);
        EXPECT_EQ(r.err, c.err) << testsupport::describe(r);
        EXPECT_EQ(r.out, "") << testsupport::describe(r);
        for (const char* made : {"build-fuzz", "cmake-calls", "clang-calls"})
            EXPECT_FALSE(fs::exists(tree.file(made))) << made << ": it built before refusing";
    }
}

}  // namespace
