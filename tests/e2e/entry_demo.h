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

using testsupport::patienceSeconds;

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
        std::string said = "running the show";
        for (const std::string& a : args) said += " " + a;
        testsupport::progress(said + ", to its end");
        return testsupport::run(argv, env, patienceSeconds);
    }
};

// A shell command line's standard output.
inline std::string shell(const std::string& command) {
    return testsupport::run({"/bin/sh", "-c", command}, {}, 30).out;
}

inline std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// The show's window, or "" while there is none.
inline std::string showWindow() { return trimmed(shell("xdotool search --name '^fuck me$' 2>/dev/null | head -n1")); }

// Presses Escape once the pointer rests in the show's window (Xvfb runs no
// window manager: keys go to the window under the pointer, and the framework
// warps the pointer into its window). Gives up when the show has ended or
// the time runs out; true when the key was sent.
inline bool pressEscapeInShowWindow(const testsupport::Child& show,
                                    double timeoutSeconds = patienceSeconds) {
    const bool under = testsupport::waitFor(
        show,
        [] {
            const std::string id = showWindow();
            return !id.empty() &&
                   id == trimmed(shell("xdotool getmouselocation --shell 2>/dev/null | sed -n 's/^WINDOW=//p'"));
        },
        timeoutSeconds, 0.1);
    if (under) shell("xdotool key Escape");
    return under;
}

}  // namespace entrytest

// Skips the test when the folder could not be made complete.
#define ENTRY_REQUIRE(dir)                                                     \
    do {                                                                       \
        if (!(dir).missing.empty()) GTEST_SKIP() << "cannot run the show:" << (dir).missing; \
    } while (0)
