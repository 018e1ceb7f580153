// scripts/fuzz refuses a time or a fuzzer it cannot run with one line naming
// it, before anything is built, and a signal ends the fuzzer with it. It runs
// as it is, from a copy of the tree whose compiler and cmake only note that
// they were run.
#include <child.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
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

// SIGTERM to the script alone, as a service manager or a CI runner sends it,
// ends the fuzzer it runs, and the script as the signal would.
TEST(Fuzz, EndsItsFuzzerOnASignal) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    testsupport::TempDir tree;
    scripttree::copyScripts(tree, {"fuzz"});
    testsupport::copyFile(TARVELON_SOURCE_DIR "/CMakeLists.txt", tree.file("CMakeLists.txt"));
    // The compiler writes, in place of the fuzzer, one that notes its pid and waits.
    tree.write("bin/clang++",
               "#!/bin/sh\n"
               "while [ $# -gt 0 ] && [ \"$1\" != -o ]; do shift; done\n"
               "printf '#!/bin/sh\\necho $$ >\"$FUZZ_NOTE.new\"\\nmv \"$FUZZ_NOTE.new\" \"$FUZZ_NOTE\"\\n"
               "exec sleep 100000\\n' >\"$2\"\n"
               "chmod +x \"$2\"\n");
    fs::permissions(tree.file("bin/clang++"), fs::perms::owner_all, fs::perm_options::add);
    const std::string note = tree.file("fuzzing");
    testsupport::Child child = testsupport::start({tree.file("scripts/fuzz"), "5", "archive"},
                                                  {{"PATH", scripttree::searchPath(tree)}, {"FUZZ_NOTE", note}});
    const bool fuzzing = testsupport::waitFor(child, [&] { return fs::exists(note); });
    int fuzzer = 0;
    std::ifstream(note) >> fuzzer;
    ::kill(child.pid, SIGTERM);
    // Looked at before finish() ends what is left in the group.
    testsupport::awaitEnd(child, testsupport::patienceSeconds);
    std::string state;
    if (fuzzer > 0) {
        std::ifstream stat("/proc/" + std::to_string(fuzzer) + "/stat");
        std::getline(stat, state);
    }
    const bool left = !state.empty() && state[state.rfind(") ") + 2] != 'Z';
    const auto r = testsupport::finish(child, testsupport::patienceSeconds);
    ASSERT_TRUE(fuzzing) << "the fuzzer never ran; " << testsupport::describe(r);
    EXPECT_EQ(r.signal, SIGTERM) << testsupport::describe(r);
    EXPECT_FALSE(left) << "the fuzzer still runs; " << testsupport::describe(r);
}

}  // namespace
