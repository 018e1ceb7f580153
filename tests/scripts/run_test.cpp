// scripts/run without a display: the show on a private Xvfb, screenshots on a
// beat of wall time. However it ends (by itself or by a signal, whatever it
// is waiting for), nothing it started outlives it and its temporary folder
// goes; no screenshot is named with a time before the show starts; a
// screenshot lost is said once for each way it is lost. A wrong beat is
// refused before anything is installed or built. The script runs as it is,
// from a copy of the tree whose install and build steps do nothing and whose
// build/demo/ holds the show with the audio library's double.
#include <child.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
// GCC 12 with the sanitizers believes a state std::regex copies may be used
// uninitialised (inside std::function); the warning is about the library's
// own code, so it is quieted for this header alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <sstream>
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
        for (const char* name : {"run", "common.bash", "started.bash", "with-xvfb"})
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
        // A folder made to be elsewhere (one that takes no files) is not ours to list.
        if (fs::is_symlink(file(folder))) return names;
        for (const auto& e : fs::recursive_directory_iterator(file(folder), ec))
            // Lexical: a file the run renames meanwhile is gone by the time it could be resolved.
            names.push_back(e.path().lexically_relative(file(folder)).string());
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

// Every process the script started carries this in its environment, also
// those in a process group of their own (the build).
const char* const runMark = "RUN_TEST_TREE";

struct Process {
    pid_t pid;
    std::string name;
    char state;
    pid_t parent;
};

// Live processes (a zombie is already gone) of the group or carrying the
// mark.
std::vector<Process> processesOf(pid_t group, const std::string& mark) {
    std::vector<Process> found;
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
        if (state == 'Z') continue;
        std::ifstream environ(entry.path() / "environ");
        std::string var;
        bool marked = false;
        while (!marked && std::getline(environ, var, '\0')) marked = var == mark;
        if (pgrp == group || marked)
            found.push_back({std::atoi(line.c_str()), line.substr(open + 2, close - open - 2), state, ppid});
    }
    return found;
}

// Those processes that still run (the private Xvfb is not the run's, and
// idles). A shell that forked with vfork waits, uninterruptibly, for its
// child to run the program; a child stopped before it does holds it there,
// and the kernel stops no one in that wait: it runs nothing until the child
// goes on, and counts as stopped.
std::vector<std::string> running(pid_t group, const std::string& mark) {
    const std::vector<Process> all = processesOf(group, mark);
    const auto holdsAStoppedChild = [&](const Process& p) {
        return p.state == 'D' &&
               std::any_of(all.begin(), all.end(), [&](const Process& q) { return q.parent == p.pid && q.state == 'T'; });
    };
    std::vector<std::string> names;
    for (const Process& p : all)
        if (p.state != 'T' && p.name != "Xvfb" && !holdsAStoppedChild(p)) names.push_back(p.name);
    return names;
}

// The names of those processes.
std::vector<std::string> liveOf(pid_t group, const std::string& mark) {
    std::vector<std::string> names;
    for (const Process& p : processesOf(group, mark)) names.push_back(p.name);
    return names;
}

// What is left in a pipe whose writer has gone.
std::string drain(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    return got;
}

struct Ended {
    int status = -1, signal = 0;
    bool timedOut = false;
    std::vector<std::string> leftBehind;
    std::string out, err;
};

std::ostream& operator<<(std::ostream& o, const Ended& e) {
    return o << "status " << e.status << (e.timedOut ? " (killed: too long)" : "") << "\nstandard output:\n"
             << e.out << "standard error:\n"
             << e.err;
}

// The lines that begin with "run: ".
std::vector<std::string> runLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("run: ", 0) == 0) lines.push_back(line);
    return lines;
}

// Waits for the script alone and looks at its group the moment it is gone:
// what it left running would only go later, by itself.
Ended await(testsupport::Child& c, double seconds, const std::string& mark) {
    Ended e;
    // Unreaped until its group has been looked at and killed: the group's
    // number stays the script's own until then.
    if (!testsupport::awaitEnd(c, seconds)) {
        e.timedOut = true;
        kill(-c.pid, SIGKILL);
        testsupport::awaitEnd(c, seconds);
    }
    e.leftBehind = liveOf(c.pid, mark);
    kill(-c.pid, SIGKILL);
    e.out = drain(c.outFd);
    e.err = drain(c.errFd);
    int st = 0;
    waitpid(c.pid, &st, 0);
    close(c.outFd);
    close(c.errFd);
    e.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    e.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    c.pid = -1;
    return e;
}

// Why sysfs takes no new file, in the system's words, which end mv's message
// too: "Permission denied" where it is mounted read-write, "Read-only file
// system" where it is not.
std::string whySysTakesNoFiles() {
    const std::string probe = "/sys/tarvelon-run-test." + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return "nothing: sysfs took a file";
}

// Stand-ins for the tools the script runs, which note in the tree that they
// were run.
const char* const buildNeverEnding =
    "#!/bin/sh\n"
    "# Configuring does nothing; building starts two compilers that never end.\n"
    "[ \"$1\" = --build ] || exit 0\n"
    "sleep 100000 & sleep 100000 &\n"
    ": >\"$RUN_TEST_TREE/building\"\n"
    "wait\n";
std::string waitingForever(const std::string& name) {
    return "#!/bin/sh\n: >\"$RUN_TEST_TREE/" + name + "\"\nexec sleep 100000\n";
}
const char* const captureFailing =
    "#!/bin/sh\n"
    "echo >>\"$RUN_TEST_TREE/captures\"\n"
    "echo 'import: unable to read X window image' >&2\n"
    "exit 1\n";
// Asked to end, says so and ends once let through. It says it runs only once
// it can be asked. It waits on no child of its own: the clean-up ends the
// child too, and the shell, woken by that child's end a moment before the
// signal comes, would end without its trap.
const char* const endingAtTheGate =
    "#!/bin/sh\n"
    "trap 'trap \"\" TERM; : >\"$RUN_TEST_TREE/ending\"; "
    "while [ ! -e \"$RUN_TEST_TREE/gate\" ]; do sleep 0.05; done; exit 1' TERM\n"
    ": >\"$RUN_TEST_TREE/import\"\n"
    "while :; do sleep 0.05; done\n";
// Makes the work folder, then holds the script there until let through.
const char* const mkdirHeld =
    "#!/bin/sh\n"
    "/bin/mkdir \"$@\" || exit\n"
    "[ \"$1\" = -m ] || exit 0\n"
    ": >\"$RUN_TEST_TREE/made\"\n"
    "while [ ! -e \"$RUN_TEST_TREE/gate\" ]; do sleep 0.05; done\n";
// The real one, counted.
const char* const captureCounted =
    "#!/bin/sh\n"
    "echo >>\"$RUN_TEST_TREE/captures\"\n"
    "PATH=${PATH#*:} exec import \"$@\"\n";

TEST(Run, WithoutADisplayLeavesNothingBehindOnAnyWayOut) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    struct Case {
        std::string name;
        std::map<std::string, std::string> env;
        int signal;  // 0: the show ends by itself
        std::function<bool(const Tree&)> evidence;
        std::map<std::string, std::string> tools = {};  // bin/NAME: script
        // The lines beginning "run: " on standard error; unchecked if unset
        // (a busy machine may skip beats).
        std::optional<std::vector<std::string>> said = {};
        bool screenshotsTakeNoFiles = false;
        // The signal goes to the script's whole process group, as Ctrl+C
        // sends it, rather than to the script alone.
        bool toGroup = false;
        // A second signal, sent 20 ms after the first: it must not change
        // the status.
        int then = 0;
        bool standardErrorClosed = false;
        // What shows the first signal is being handled, before the second
        // is sent: two signals pending at once are handled in the order of
        // their numbers, whichever came first.
        std::function<bool(const Tree&)> handling = {};
        // A file written once the signal is sent, which lets a stand-in go on.
        std::string gate = {};
    };
    const auto screenshotTaken = [](const Tree& t) { return t.anyIn("screenshots"); };
    const auto startUpSeen = [](const Tree& t) { return t.startUpSeen(); };
    // Its own folder, not the Xvfb wrapper's file.
    const auto folderMade = [](const Tree& t) {
        for (const std::string& name : t.in("tmp"))
            if (fs::is_directory(t.file("tmp/") + name)) return true;
        return false;
    };
    const auto ran = [](const std::string& name) {
        return [name](const Tree& t) { return fs::exists(t.file(name)); };
    };
    // Enough captures that a failure has come more than once.
    const auto capturedThrice = [](const Tree& t) {
        std::ifstream in(t.file("captures"));
        std::string line;
        int n = 0;
        while (std::getline(in, line)) ++n;
        return n >= 3;
    };
    const std::map<std::string, std::string> quick = {{"SCREENSHOT_SECONDS", "0.3"}};
    const std::vector<Case> cases = {
        // Beats shorter than the time before the show starts.
        {"SIGINT between screenshots", quick, SIGINT, screenshotTaken},
        {"SIGTERM while waiting for the first screenshot", {}, SIGTERM, startUpSeen},
        {"SIGHUP while waiting for the first screenshot", {}, SIGHUP, startUpSeen},
        {"SIGTERM as the show starts", {}, SIGTERM, folderMade},
        // The double's clock stands past the end: the first frame ends the show.
        {"the show ending by itself", {{"TV_BASS_POSITION_MS", "160000"}, {"TV_BASS_UPDATE_MS", "0"}}, 0, {}},
        // The build's make and compilers are not the script's children.
        {"SIGTERM while building", {}, SIGTERM, ran("building"), {{"cmake", buildNeverEnding}}},
        // Sent to the script alone, as by kill; Ctrl+C reaches the build too.
        {"SIGINT while building", {}, SIGINT, ran("building"), {{"cmake", buildNeverEnding}}},
        // An X server that does not answer.
        {"SIGHUP while looking for the window", {}, SIGHUP, ran("xdotool"), {{"xdotool", waitingForever("xdotool")}}},
        {"SIGTERM while capturing", quick, SIGTERM, ran("import"), {{"import", waitingForever("import")}}},
        // A screenshot lost is said the first time, for each way it is lost.
        {"captures failing", quick, SIGTERM, capturedThrice, {{"import", captureFailing}},
         std::vector<std::string>{"run: cannot take a screenshot: import: unable to read X window image"}},
        {"screenshots/ taking no files", quick, SIGTERM, capturedThrice, {{"import", captureCounted}},
         std::vector<std::string>{"run: cannot save a screenshot in screenshots/: " + whySysTakesNoFiles()}, true},
        // No capture takes less than a millisecond.
        {"beats missed", {{"SCREENSHOT_SECONDS", "0.001"}}, SIGTERM, capturedThrice, {{"import", captureCounted}},
         std::vector<std::string>{"run: beats skipped: the machine is too busy for a screenshot every 0.001 s"}},
        // The notice of beats skipped cannot be written; the show goes on.
        {"standard error closed", {{"SCREENSHOT_SECONDS", "0.001"}}, SIGTERM, capturedThrice,
         {{"import", captureCounted}}, {}, false, false, 0, true},
        // The private Xvfb is not in the group: it outlives the show.
        {"Ctrl+C during the show", quick, SIGINT, screenshotTaken, {}, {}, false, true},
        // The capture is asked to end by the clean-up, and ends only once
        // the second signal has been sent.
        {"SIGTERM, then SIGINT during the clean-up", quick, SIGTERM, ran("import"), {{"import", endingAtTheGate}}, {},
         false, false, SIGINT, false, ran("ending"), "gate"},
        // The signal comes after the work folder is made and before the
        // script has noted it.
        {"SIGTERM as the work folder is made", {}, SIGTERM, ran("made"), {{"mkdir", mkdirHeld}}, {}, false, false, 0,
         false, {}, "gate"},
    };
    // Each row waits up to the patience for its evidence and two minutes for
    // the script to end; the test's limit in CTest has room for them all.
    const double endSeconds = 120;
    if (const auto limit = testsupport::testLimitSeconds()) {
        ASSERT_LE(static_cast<double>(cases.size()) * (testsupport::patienceSeconds + endSeconds), *limit)
            << "more rows than the test's limit has room for: raise its WAITS in tests/scripts/CMakeLists.txt";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        if (!tree.missing.empty()) GTEST_SKIP() << "cannot run the show:" << tree.missing;
        for (const auto& [name, script] : c.tools) {
            tree.write("bin/" + name, script);
            fs::permissions(tree.file("bin/" + name), fs::perms::owner_all, fs::perm_options::add);
        }
        // sysfs takes no new files, whoever runs the test.
        if (c.screenshotsTakeNoFiles) fs::create_directory_symlink("/sys", tree.file("screenshots"));
        const std::string mark = tree.path();
        std::map<std::string, std::string> env = {{"DISPLAY", ""},
                                                  {"TARVELON_SCREENSHOTS", ""},
                                                  {"SCREENSHOT_SECONDS", ""},
                                                  {"TMPDIR", tree.file("tmp")},
                                                  {runMark, mark},
                                                  {"PATH", tree.file("bin") + ":" + std::getenv("PATH")}};
        for (const auto& [k, v] : c.env) env[k] = v;
        // The script is started with a 64x48 window: enough to capture, cheap to draw.
        testsupport::Child child =
            c.standardErrorClosed
                ? testsupport::start({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&-", tree.file("scripts/run"), "(64,48)"},
                                     env)
                : testsupport::start({tree.file("scripts/run"), "(64,48)"}, env);
        if (c.signal != 0) {
            testsupport::progress(c.name + ": waiting for the evidence to send the signal on");
            // Generous: a busy machine may take minutes to build or start.
            EXPECT_TRUE(testsupport::waitFor(child, [&] { return c.evidence(tree); })) << "the evidence never came";
            ::kill(c.toGroup ? -child.pid : child.pid, c.signal);
            if (c.then != 0) {
                EXPECT_TRUE(testsupport::waitFor(child, [&] { return c.handling(tree); }))
                    << "the first signal was never handled";
                ::kill(child.pid, c.then);
            }
            if (!c.gate.empty()) tree.write(c.gate, "");
        }
        testsupport::progress(c.name + ": waiting for the script to end");
        const Ended e = await(child, endSeconds, std::string(runMark) + "=" + mark);
        EXPECT_FALSE(e.timedOut) << e;
        EXPECT_EQ(e.signal, c.signal) << e;
        if (c.signal == 0) {
            EXPECT_EQ(e.status, 0) << e;
        }
        if (c.said) {
            // A busy machine may skip beats in any row; only the row about
            // that holds its line to account.
            const std::string busy = "run: beats skipped: ";
            const auto isBusy = [&](const std::string& line) { return line.rfind(busy, 0) == 0; };
            std::vector<std::string> said = runLines(e.err);
            if (std::none_of(c.said->begin(), c.said->end(), isBusy))
                said.erase(std::remove_if(said.begin(), said.end(), isBusy), said.end());
            EXPECT_EQ(said, *c.said) << e;
        }
        // The X server goes after the show, whichever way the run ends.
        for (const std::string& text : {e.out, e.err})
            EXPECT_EQ(text.find("X connection to"), std::string::npos) << e;
        EXPECT_EQ(e.leftBehind, std::vector<std::string>{}) << e;
        EXPECT_EQ(tree.in("tmp"), std::vector<std::string>{});
        for (const std::string& name : tree.in("screenshots"))
            EXPECT_TRUE(std::regex_match(name, std::regex("shot-[0-9]{6}\\.png"))) << name;
    }
}

// Two runs in one clone: the environment of each, whose processes carry a mark
// of their own beside the tree's.
const char* const oneRun = "RUN_TEST_RUN";
std::map<std::string, std::string> runEnvironment(const Tree& tree, const std::string& which) {
    return {{"DISPLAY", ""},
            {"TARVELON_SCREENSHOTS", ""},
            {"SCREENSHOT_SECONDS", ""},
            {"TMPDIR", tree.file("tmp")},
            {runMark, tree.path()},
            {oneRun, tree.path() + "/" + which},
            {"PATH", tree.file("bin") + ":" + std::getenv("PATH")}};
}
void installTool(const Tree& tree, const std::string& path, const std::string& script) {
    tree.write(path, script);
    fs::permissions(tree.file(path), fs::perms::owner_all, fs::perm_options::add);
}
int lines(const Tree& tree, const std::string& name) {
    std::ifstream in(tree.file(name));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) ++n;
    return n;
}

// Started together after a source change, the second run waits for the
// first one's build: builds at once in one folder tear each other's files.
TEST(Run, TwoRunsInOneCloneBuildInTurnAndBothReachTheShow) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    Tree tree;
    if (!tree.missing.empty()) GTEST_SKIP() << "cannot run the show:" << tree.missing;
    // Each run installs twice: before and after it moves onto its Xvfb.
    installTool(tree, "scripts/install-deps",
                "#!/bin/sh\n[ -z \"$TARVELON_SCREENSHOTS\" ] || echo >>\"$RUN_TEST_TREE/installed\"\n");
    // A build that overlaps another fails as a torn one would. Each lasts
    // until both runs have installed, the step before building (five
    // minutes at most), and a second more: a run that did not wait for the
    // other's build would start its own inside that one.
    installTool(tree, "bin/cmake",
                "#!/bin/sh\n"
                "[ \"$1\" = --build ] || exit 0\n"
                "mkdir \"$RUN_TEST_TREE/building\" 2>/dev/null || { echo 'cmake: another build is here' >&2; exit 2; }\n"
                "echo >>\"$RUN_TEST_TREE/builds\"\n"
                "n=0\n"
                "while [ \"$(grep -c '' \"$RUN_TEST_TREE/installed\")\" -lt 2 ] && [ $n -lt 6000 ]; do\n"
                "  sleep 0.05; n=$((n + 1))\n"
                "done\n"
                "sleep 1\n"
                "rmdir \"$RUN_TEST_TREE/building\"\n");
    // The double's clock stands past the end: the first frame ends the show.
    std::vector<testsupport::Child> runs;
    for (const std::string which : {"a", "b"}) {
        auto env = runEnvironment(tree, which);
        env["TV_BASS_POSITION_MS"] = "160000";
        env["TV_BASS_UPDATE_MS"] = "0";
        runs.push_back(testsupport::start({tree.file("scripts/run"), "(64,48)"}, env));
    }
    const auto deadline = Clock::now() + std::chrono::duration<double>(2 * testsupport::patienceSeconds);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string which = i == 0 ? "a" : "b";
        SCOPED_TRACE("run " + which);
        testsupport::progress("run " + which);
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        const Ended e = await(runs[i], std::max(left, 1.0), std::string(oneRun) + "=" + tree.path() + "/" + which);
        EXPECT_FALSE(e.timedOut) << e;
        EXPECT_EQ(e.status, 0) << e;
        EXPECT_EQ(e.leftBehind, std::vector<std::string>{}) << e;
    }
    EXPECT_EQ(lines(tree, "builds"), 2);
    EXPECT_EQ(tree.in("tmp"), std::vector<std::string>{});
}

// A run waiting for another one's build still ends at once on a signal.
TEST(Run, WaitingForAnotherRunsBuildEndsAtOnceOnASignal) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    Tree tree;
    if (!tree.missing.empty()) GTEST_SKIP() << "cannot run the show:" << tree.missing;
    installTool(tree, "bin/cmake", buildNeverEnding);
    testsupport::Child first = testsupport::start({tree.file("scripts/run"), "(64,48)"}, runEnvironment(tree, "a"));
    EXPECT_TRUE(testsupport::waitFor(first, [&] { return fs::exists(tree.file("building")); }))
        << "the first never built";
    testsupport::Child second = testsupport::start({tree.file("scripts/run"), "(64,48)"}, runEnvironment(tree, "b"));
    // It says so when it has to wait.
    std::string said;
    const std::string waiting = "waiting for another build in build/ to end\n";
    const bool waits = testsupport::waitFor(second, [&] {
        said += drain(second.outFd);
        return said.find(waiting) != std::string::npos;
    });
    EXPECT_TRUE(waits) << "standard output so far:\n" << said;
    ::kill(second.pid, SIGTERM);
    const Ended e = await(second, testsupport::patienceSeconds, std::string(oneRun) + "=" + tree.path() + "/b");
    EXPECT_FALSE(e.timedOut) << e;
    EXPECT_EQ(e.signal, SIGTERM) << e;
    EXPECT_EQ(e.leftBehind, std::vector<std::string>{}) << e;
    EXPECT_TRUE(testsupport::running(first)) << "the first run ended with the second";
    ::kill(first.pid, SIGTERM);
    const Ended f = await(first, testsupport::patienceSeconds, std::string(oneRun) + "=" + tree.path() + "/a");
    EXPECT_EQ(f.signal, SIGTERM) << f;
    EXPECT_EQ(f.leftBehind, std::vector<std::string>{}) << f;
    EXPECT_EQ(tree.in("tmp"), std::vector<std::string>{});
}

// SCREENSHOT_SECONDS is a positive decimal number of seconds, checked before
// anything is installed or built.
TEST(Run, RefusesAWrongBeatBeforeInstallingAnything) {
    const std::vector<std::string> accepted = {"5", "0.5", "2.25", "05", ".5", "5.", "999999999999"};
    const std::vector<std::string> refused = {"5abc", "inf", "1e9", "0x10", "", "0", "-1", "+5", " 5", ".",
                                              "0.0000001",
                                              // Beyond what the shell's arithmetic holds in microseconds.
                                              "1000000000000", "99999999999999999999"};
    for (const auto* values : {&accepted, &refused}) {
        const bool ok = values == &accepted;
        for (const std::string& v : *values) {
            SCOPED_TRACE("'" + v + "'");
            Tree tree;
            // Installing stops the run: how far it got is all that counts here.
            tree.write("scripts/install-deps", "#!/bin/sh\n: >\"$RUN_TEST_TREE/installed\"\nexit 3\n");
            const auto r = testsupport::run({"/usr/bin/env", "SCREENSHOT_SECONDS=" + v, tree.file("scripts/run")},
                                            {{"DISPLAY", ""}, {runMark, tree.path()}}, 120);
            if (ok) {
                EXPECT_EQ(r.status, 3) << r.out << r.err;
                EXPECT_EQ(r.err, "") << r.out;
            } else {
                EXPECT_EQ(r.status, 1) << r.out << r.err;
                EXPECT_EQ(r.err, "run: SCREENSHOT_SECONDS must be a number of seconds above 0, not '" + v + "'\n")
                    << r.out;
                EXPECT_FALSE(fs::exists(tree.file("installed")));
            }
            EXPECT_EQ(r.out, "");
        }
    }
}

// A run is one job of its terminal and of whoever started it: the terminal's
// job control and a kill of its process group reach all of it, build
// included, as they would one program; and it runs its own clone's files
// whatever CDPATH says.
TEST(Run, IsOneJobOfItsTerminalAndOfWhoeverStartedIt) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    // The build says how far it got, as make does, once let through.
    const char* const buildAtTheGate =
        "#!/bin/sh\n"
        "[ \"$1\" = --build ] || exit 0\n"
        ": >\"$RUN_TEST_TREE/building\"\n"
        "while [ ! -e \"$RUN_TEST_TREE/gate\" ]; do sleep 0.05; done\n"
        "echo '[100%] Built target tarvelon'\n";
    // What the row waits for, ending as soon as the run has.
    const auto waitFor = [](const std::function<bool()>& evidence, const testsupport::Child& c) {
        return testsupport::waitFor(c, evidence);
    };
    struct Case {
        std::string name;
        std::string build;  // the stand-in cmake
        int status;
        // What the user does once the run is under way.
        std::function<void(const Tree&, const testsupport::Child&, const std::string& mark)> act = {};
        bool onATostopTerminal = false;
        // Typed at the clone's root, reached by a path with a space, with
        // CDPATH naming another clone whose install step is not this one's.
        bool typedAtRoot = false;
    };
    const auto stopped = [](const std::string& mark) {
        std::vector<std::string> names;
        for (const Process& p : processesOf(-1, mark))
            if (p.state == 'T') names.push_back(p.name);
        return names;
    };
    const std::vector<Case> cases = {
        // A process of the run that writes to the terminal from outside its
        // foreground group is stopped.
        {"a tostop terminal", buildAtTheGate, 0,
         [&](const Tree& tree, const testsupport::Child& c, const std::string& mark) {
             tree.write("gate", "");
             waitFor([&] { return !stopped(mark).empty(); }, c);
             EXPECT_EQ(stopped(mark), std::vector<std::string>{}) << "stopped for writing to the terminal";
             // A run stopped so would wait for ever.
             if (!stopped(mark).empty())
                 for (const Process& p : processesOf(-1, mark)) ::kill(p.pid, SIGKILL);
         },
         true},
        {"Ctrl+Z, then fg", buildAtTheGate, 0,
         [&](const Tree& tree, const testsupport::Child& c, const std::string& mark) {
             EXPECT_TRUE(waitFor([&] { return fs::exists(tree.file("building")); }, c)) << "it never built";
             ::kill(-c.pid, SIGTSTP);
             // The job stops whole: the build with the script (the private
             // Xvfb is not the job's, and idles). Its group stops first.
             EXPECT_TRUE(waitFor([&] { return running(c.pid, "").empty(); }, c)) << "the script never stopped";
             EXPECT_EQ(running(-1, mark), std::vector<std::string>{}) << "still running after Ctrl+Z";
             ::kill(-c.pid, SIGCONT);
             tree.write("gate", "");
         }},
        // As timeout -s KILL, or a CI runner cancelling a job, does.
        {"SIGKILL to its process group", buildNeverEnding, 128 + SIGKILL,
         [&](const Tree& tree, const testsupport::Child& c, const std::string& mark) {
             EXPECT_TRUE(waitFor([&] { return fs::exists(tree.file("building")); }, c)) << "it never built";
             ::kill(-c.pid, SIGKILL);
             // The server follows its wrapper by itself, a moment later.
             const auto server = [&] {
                 for (const Process& p : processesOf(-1, mark))
                     if (p.name == "Xvfb") return true;
                 return false;
             };
             const auto end = Clock::now() + std::chrono::duration<double>(testsupport::patienceSeconds);
             while (server() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
         }},
        // Its install step stops the run.
        {"typed at the clone's root with CDPATH set", "#!/bin/sh\n", 3, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::progress(c.name + ": waiting for the evidence, then for the script to end");
        Tree tree;
        if (!tree.missing.empty()) GTEST_SKIP() << "cannot run the show:" << tree.missing;
        testsupport::TempDir other, place;
        installTool(tree, "bin/cmake", c.build);
        const std::string mark = tree.path();
        auto env = runEnvironment(tree, "a");
        // The double's clock stands past the end: the first frame ends the show.
        env["TV_BASS_POSITION_MS"] = "160000";
        env["TV_BASS_UPDATE_MS"] = "0";
        std::vector<std::string> argv = {tree.file("scripts/run"), "(64,48)"};
        if (c.onATostopTerminal) {
            env["SHELL"] = "/bin/sh";
            argv = {"/usr/bin/script", "-qec", "stty tostop && exec '" + tree.file("scripts/run") + "' '(64,48)'",
                    "/dev/null"};
        }
        if (c.typedAtRoot) {
            for (const auto& [root, note] : {std::pair<std::string, std::string>{tree.path(), "installed"},
                                             std::pair<std::string, std::string>{other.path(), "theirs"}}) {
                fs::create_directories(root + "/scripts");
                testsupport::writeFile(root + "/scripts/install-deps",
                                       "#!/bin/sh\n: >\"$RUN_TEST_TREE/" + note + "\"\nexit 3\n");
                fs::permissions(root + "/scripts/install-deps", fs::perms::owner_all, fs::perm_options::add);
            }
            env["CDPATH"] = other.path();
            fs::create_directory_symlink(tree.path(), place.file("a clone"));
            argv = {"/bin/sh", "-c", "cd \"$0\" && exec scripts/run '(64,48)'", place.file("a clone")};
        }
        testsupport::Child child = testsupport::start(argv, env);
        if (c.act) c.act(tree, child, std::string(runMark) + "=" + mark);
        const Ended e = await(child, testsupport::patienceSeconds, std::string(runMark) + "=" + mark);
        // What a failed row left in another session goes here.
        for (const Process& p : processesOf(-1, std::string(runMark) + "=" + mark)) ::kill(p.pid, SIGKILL);
        EXPECT_FALSE(e.timedOut) << e;
        EXPECT_EQ(e.status, c.status) << e;
        EXPECT_EQ(e.leftBehind, std::vector<std::string>{}) << e;
        // Killed outright, the Xvfb wrapper leaves its display's number.
        if (c.status != 128 + SIGKILL) {
            EXPECT_EQ(tree.in("tmp"), std::vector<std::string>{});
        }
        if (c.typedAtRoot) {
            EXPECT_TRUE(fs::exists(tree.file("installed"))) << "its own install step did not run";
            EXPECT_FALSE(fs::exists(tree.file("theirs"))) << "the other clone's install step ran";
        }
    }
}

// What leaves the run's process group on purpose is not the run's to end: a
// compile server started with setsid, a shell with job control of its own (a
// terminal started from inside a run). What stays in the group goes with the
// run, however deep it was started.
TEST(Run, EndsWhatItStartedAndNothingElse) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    Tree tree;
    if (!tree.missing.empty()) GTEST_SKIP() << "cannot run the show:" << tree.missing;
    const char* const kept = "RUN_TEST_KEPT";
    // The build goes on once both have left the group.
    installTool(tree, "bin/cmake",
                "#!/bin/sh\n"
                "[ \"$1\" = --build ] || exit 0\n"
                "t=$RUN_TEST_TREE\n"
                "sleep 100000 </dev/null >/dev/null 2>&1 &\n"
                "env -u RUN_TEST_TREE RUN_TEST_KEPT=\"$t\" setsid sh -c ': >\"$0/server\"; exec sleep 100000' \"$t\" "
                "</dev/null >/dev/null 2>&1 &\n"
                "env -u RUN_TEST_TREE RUN_TEST_KEPT=\"$t\" perl -e 'setpgrp(0, 0); open(F, \">\", \"$ARGV[0]/shell\"); "
                "close(F); exec(\"sleep\", 100000)' \"$t\" </dev/null >/dev/null 2>&1 &\n"
                "while [ ! -e \"$t/server\" ] || [ ! -e \"$t/shell\" ]; do sleep 0.05; done\n");
    auto env = runEnvironment(tree, "a");
    // The double's clock stands past the end: the first frame ends the show.
    env["TV_BASS_POSITION_MS"] = "160000";
    env["TV_BASS_UPDATE_MS"] = "0";
    testsupport::Child child = testsupport::start({tree.file("scripts/run"), "(64,48)"}, env);
    const Ended e = await(child, testsupport::patienceSeconds, std::string(runMark) + "=" + tree.path());
    const std::string keptMark = std::string(kept) + "=" + tree.path();
    const std::vector<std::string> left = liveOf(-1, keptMark);
    for (const Process& p : processesOf(-1, keptMark)) ::kill(p.pid, SIGKILL);
    EXPECT_FALSE(e.timedOut) << e;
    EXPECT_EQ(e.status, 0) << e;
    EXPECT_EQ(e.leftBehind, std::vector<std::string>{}) << e;
    EXPECT_EQ(left, (std::vector<std::string>{"sleep", "sleep"})) << e;
    EXPECT_EQ(tree.in("tmp"), std::vector<std::string>{});
}

// Stopped (Ctrl+Z) and taken up again (fg), the run names its screenshots by
// the show's clock, which stood while the run did, and does not take the
// stop for beats skipped.
TEST(Run, NamesScreenshotsByShowTimeAcrossAStop) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    Tree tree;
    if (!tree.missing.empty()) GTEST_SKIP() << "cannot run the show:" << tree.missing;
    const std::string mark = std::string(runMark) + "=" + tree.path();
    auto env = runEnvironment(tree, "a");
    // Long enough that a capture overruns none on a busy machine (at 2 s,
    // beside 16 busy processes and a build, one did), short enough beside
    // the stop.
    env["SCREENSHOT_SECONDS"] = "4";
    testsupport::Child child = testsupport::start({tree.file("scripts/run"), "(64,48)"}, env);
    // The greatest show time among the screenshots.
    const auto latest = [&] {
        long most = -1;
        for (const std::string& name : tree.in("screenshots"))
            if (std::regex_match(name, std::regex("shot-[0-9]{6}\\.png"))) most = std::max(most, std::stol(name.substr(5, 6)));
        return most;
    };
    testsupport::progress("waiting for a screenshot");
    EXPECT_TRUE(testsupport::waitFor(child, [&] { return latest() >= 0; })) << "no screenshot came";
    ::kill(-child.pid, SIGTSTP);
    testsupport::progress("waiting for the run to stop");
    EXPECT_TRUE(testsupport::waitFor(child, [&] { return running(child.pid, "").empty(); })) << "the run never stopped";
    const auto stoppedAt = Clock::now();
    const long before = latest();
    // The stop has to be longer than a beat and what a busy machine adds to it.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double stood = std::chrono::duration<double>(Clock::now() - stoppedAt).count();
    ::kill(-child.pid, SIGCONT);
    testsupport::progress("waiting for a screenshot after the stop");
    const auto listed = [&] {
        std::string all;
        for (const std::string& name : tree.in("screenshots")) all += " " + name;
        return all;
    };
    EXPECT_TRUE(testsupport::waitFor(child, [&] { return latest() > before; }))
        << "no screenshot after the stop; in screenshots/:" << listed();
    std::vector<long> after;
    for (const std::string& name : tree.in("screenshots"))
        if (std::regex_match(name, std::regex("shot-[0-9]{6}\\.png")) && std::stol(name.substr(5, 6)) > before)
            after.push_back(std::stol(name.substr(5, 6)));
    ::kill(child.pid, SIGTERM);
    const Ended e = await(child, testsupport::patienceSeconds, mark);
    EXPECT_EQ(e.signal, SIGTERM) << e;
    EXPECT_EQ(e.leftBehind, std::vector<std::string>{}) << e;
    ASSERT_FALSE(after.empty()) << e;
    // Only the show time that went by while the run ran lies between them.
    EXPECT_LT(*std::min_element(after.begin(), after.end()) - before, static_cast<long>(stood * 1000)) << e;
    EXPECT_EQ(runLines(e.err), std::vector<std::string>{}) << e;
    EXPECT_EQ(tree.in("tmp"), std::vector<std::string>{});
}

}  // namespace
