// Shared by the show's entry tests: a temporary demo folder holding a copy of
// the show and an archive it accepts (the build's, or one made with pack from
// a small file), and running the show there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child.h"

namespace entrytest {

inline bool inDemo(const std::string& name) {
    return std::filesystem::exists(testsupport::buildDemoDir() + "/" + name);
}

struct ShowDir : testsupport::TempDir {
    std::string missing;  // why the folder cannot hold a working archive, if it cannot

    // With an archive unless asked not to; `withRunTime` copies the rest of
    // what the show's start-up reads as well.
    explicit ShowDir(bool withArchive = true, bool withRunTime = false) {
        copyFromDemo({"tarvelon"});
        if (withRunTime) {
            for (const char* name : {"libbass.so", "zaj2.ogg"}) {
                if (inDemo(name)) copyFromDemo({name});
                else missing += std::string(" no ") + name + " in the build's demo folder;";
            }
        }
        if (!withArchive) return;
        if (inDemo("stuff.dat")) {
            copyFromDemo({"stuff.dat"});
        } else if (inDemo("pack") && !withRunTime) {
            copyFromDemo({"pack"});
            write("note.txt", "a small entry, so the archive is not empty\n");
            testsupport::RunResult r = testsupport::run({file("pack"), file("note.txt")});
            if (r.status != 0) missing += " pack failed: " + r.out + r.err;
        } else {
            missing += " neither stuff.dat nor pack in the build's demo folder;";
        }
    }

    testsupport::RunResult show(const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env = {}) const {
        std::vector<std::string> argv = {file("tarvelon")};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::run(argv, env, 60);
    }
};

}  // namespace entrytest

// Skips the test when the folder could not be made complete.
#define ENTRY_REQUIRE(dir)                                                     \
    do {                                                                       \
        if (!(dir).missing.empty()) GTEST_SKIP() << "cannot run the show:" << (dir).missing; \
    } while (0)
