// scripts/run without a display: the show on a private Xvfb, screenshots on a
// beat of wall time. However it ends (by itself or by a signal), nothing it
// started outlives it and its temporary folder goes; no screenshot is named
// with a time before the show starts. The script runs as it is, from a copy
// of the tree whose build step does nothing and whose build/demo/ holds the
// show with the audio library's double.
#include <child.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bass_double.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The tree as scripts/run sees it.
struct Tree : testsupport::TempDir {
    std::string missing;
    Tree() {
        const fs::path source = TARVELON_SOURCE_DIR;
        fs::create_directories(file("scripts"));
        for (const char* name : {"run", "common.bash", "with-xvfb"})
            fs::copy_file(source / "scripts" / name, file("scripts/") + name);
        write("scripts/install-deps", "#!/bin/sh\n");
        fs::create_directories(file("src/sound"));
        fs::copy_file(source / "src/sound/sound.h", file("src/sound/sound.h"));
        fs::create_directories(file("build/demo"));
        for (const char* name : {"tarvelon", "stuff.dat", "zaj2.ogg"}) {
            const std::string from = testsupport::buildDemoDir() + "/" + name;
            if (fs::exists(from)) testsupport::copyFile(from, file("build/demo/") + name);
            else missing += std::string(" no ") + name + " in the build's demo folder;";
        }
        testsupport::copyFile(bassdouble::libraryPath(), file("build/demo/libbass.so"));
        // The build step: already done.
        fs::create_directories(file("bin"));
        write("bin/cmake", "#!/bin/sh\n");
        fs::create_directories(file("tmp"));
        for (const char* name : {"scripts/run", "scripts/with-xvfb", "scripts/install-deps", "bin/cmake"})
            fs::permissions(file(name), fs::perms::owner_all, fs::perm_options::add);
    }
    std::vector<std::string> in(const std::string& folder) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(file(folder), ec))
            names.push_back(fs::relative(e.path(), file(folder)).string());
        return names;
    }
    bool anyIn(const std::string& folder) const { return !in(folder).empty(); }
    // The show's start-up lines as the script's copy of them holds them.
    bool startUpSeen() const {
        for (const std::string& name : in("tmp")) {
            // Only the copy: reading the pipe would take lines from it.
            if (!fs::is_regular_file(file("tmp/") + name)) continue;
            std::ifstream out(file("tmp/") + name);
            std::string line;
            while (std::getline(out, line))
                if (line == "shaders linked ok") return true;
        }
        return false;
    }
};

// Live processes of the group (a zombie is already gone), by name.
std::vector<std::string> liveInGroup(pid_t group) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid pgrp ...
        const std::size_t open = line.find(" ("), close = line.rfind(") ");
        if (open == std::string::npos || close == std::string::npos) continue;
        char state = 0;
        int ppid = 0, pgrp = 0;
        if (std::sscanf(line.c_str() + close + 2, "%c %d %d", &state, &ppid, &pgrp) != 3) continue;
        if (pgrp == group && state != 'Z') names.push_back(line.substr(open + 2, close - open - 2));
    }
    return names;
}

struct Ended {
    int status = -1, signal = 0;
    bool timedOut = false;
    std::vector<std::string> leftBehind;
};

// Waits for the script alone and looks at its group the moment it is gone:
// what it left running would only go later, by itself.
Ended await(testsupport::Child& c, double seconds) {
    Ended e;
    // Unreaped until its group has been looked at and killed: the group's
    // number stays the script's own until then.
    if (!testsupport::awaitEnd(c, seconds)) {
        e.timedOut = true;
        kill(-c.pid, SIGKILL);
        testsupport::awaitEnd(c, seconds);
    }
    e.leftBehind = liveInGroup(c.pid);
    kill(-c.pid, SIGKILL);
    int st = 0;
    waitpid(c.pid, &st, 0);
    close(c.outFd);
    close(c.errFd);
    e.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    e.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    c.pid = -1;
    return e;
}

TEST(Run, WithoutADisplayLeavesNothingBehindOnAnyWayOut) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    struct Case {
        std::string name;
        std::map<std::string, std::string> env;
        int signal;  // 0: the show ends by itself
        std::function<bool(const Tree&)> evidence;
    };
    const auto screenshotTaken = [](const Tree& t) { return t.anyIn("screenshots"); };
    const auto startUpSeen = [](const Tree& t) { return t.startUpSeen(); };
    // Its own folder, not the Xvfb wrapper's file.
    const auto folderMade = [](const Tree& t) {
        for (const std::string& name : t.in("tmp"))
            if (fs::is_directory(t.file("tmp/") + name)) return true;
        return false;
    };
    const std::vector<Case> cases = {
        // Beats shorter than the time before the show starts.
        {"SIGINT between screenshots", {{"SCREENSHOT_SECONDS", "0.3"}}, SIGINT, screenshotTaken},
        {"SIGTERM while waiting for the first screenshot", {}, SIGTERM, startUpSeen},
        {"SIGHUP while waiting for the first screenshot", {}, SIGHUP, startUpSeen},
        {"SIGTERM as the show starts", {}, SIGTERM, folderMade},
        // The double's clock stands past the end: the first frame ends the show.
        {"the show ending by itself", {{"TV_BASS_POSITION_MS", "160000"}, {"TV_BASS_UPDATE_MS", "0"}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        if (!tree.missing.empty()) GTEST_SKIP() << "cannot run the show:" << tree.missing;
        std::map<std::string, std::string> env = {{"DISPLAY", ""},
                                                  {"TARVELON_SCREENSHOTS", ""},
                                                  {"SCREENSHOT_SECONDS", ""},
                                                  {"TMPDIR", tree.file("tmp")},
                                                  {"PATH", tree.file("bin") + ":" + std::getenv("PATH")}};
        for (const auto& [k, v] : c.env) env[k] = v;
        // The script is started with a 64x48 window: enough to capture, cheap to draw.
        testsupport::Child child = testsupport::start({tree.file("scripts/run"), "(64,48)"}, env);
        if (c.signal != 0) {
            const auto end = Clock::now() + std::chrono::seconds(120);
            while (!c.evidence(tree) && testsupport::running(child) && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_TRUE(c.evidence(tree)) << "the evidence never came";
            ::kill(child.pid, c.signal);
        }
        const Ended e = await(child, 120);
        EXPECT_FALSE(e.timedOut);
        EXPECT_EQ(e.signal, c.signal);
        if (c.signal == 0) {
            EXPECT_EQ(e.status, 0);
        }
        EXPECT_EQ(e.leftBehind, std::vector<std::string>{});
        EXPECT_EQ(tree.in("tmp"), std::vector<std::string>{});
        for (const std::string& name : tree.in("screenshots"))
            EXPECT_TRUE(std::regex_match(name, std::regex("shot-[0-9]{6}\\.png"))) << name;
    }
}

}  // namespace
