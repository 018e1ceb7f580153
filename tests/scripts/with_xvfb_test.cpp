// scripts/with-xvfb takes its private Xvfb and its command down on every way
// out: what it left behind would be re-parented to init and live on after the
// run.
#include <child.h>

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "script_tree.h"

namespace {

using Clock = std::chrono::steady_clock;

// The first line the child writes, or "" if none comes before the deadline
// or before the child ends.
std::string firstLine(const testsupport::Child& c, Clock::time_point deadline) {
    std::string got;
    const auto lineCame = [&] {
        pollfd p{c.outFd, POLLIN, 0};
        char buf[256];
        for (ssize_t n; poll(&p, 1, 0) > 0 && (n = read(c.outFd, buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<size_t>(n));
        return got.find('\n') != std::string::npos;
    };
    testsupport::waitFor(c, lineCame, std::chrono::duration<double>(deadline - Clock::now()).count());
    return got.substr(0, got.find('\n'));
}

// The Xvfb the wrapper started, or 0: read from /proc, as a fresh system may
// lack pgrep.
pid_t serverOf(pid_t wrapper) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...
        const std::size_t open = line.find(" ("), close = line.rfind(") ");
        if (open == std::string::npos || close == std::string::npos) continue;
        if (line.substr(open + 2, close - open - 2) != "Xvfb") continue;
        if (std::stoi(line.substr(close + 4)) == wrapper) return std::stoi(line.substr(0, open));
    }
    return 0;
}

// Still running (a zombie has ended), until the deadline: what the wrapper
// leaves when it is killed outright goes by itself a moment later.
bool aliveAt(pid_t pid, Clock::time_point deadline) {
    const auto alive = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        const std::size_t close = line.rfind(") ");
        return close != std::string::npos && line[close + 2] != 'Z';
    };
    while (alive() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return alive();
}

// Waits for the wrapper alone; its process group is left untouched so that a
// server it leaves behind is still there to be seen, and the wrapper is left
// unreaped so that the group's number stays its own until reap().
int exitStatus(const testsupport::Child& c, Clock::time_point deadline) {
    if (!testsupport::awaitEnd(c, std::chrono::duration<double>(deadline - Clock::now()).count())) {
        kill(-c.pid, SIGKILL);
        return -1;
    }
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(c.pid), &info, WEXITED | WNOWAIT);
    return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

// Lets the command go on once written to: opening a FIFO waits for both ends.
void openGate(const std::string& gate) {
    std::ofstream(gate) << "go\n";
}

TEST(WithXvfb, LeavesNothingBehindOnAnyWayOut) {
    // The command says it runs on the wrapper's display, and its pid (or
    // that of a process it started and leaves), and holds there until the
    // test has seen the server, then ends or waits to be stopped.
    testsupport::TempDir dir;
    const std::string gate = dir.file("gate");
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    std::filesystem::create_directories(dir.file("tmp"));
    const std::string runs = "echo \"$DISPLAY $$\"; read go < '" + gate + "'; ";
    const struct {
        const char* way;
        std::string command;
        int signal;  // sent to the wrapper only, as a service manager would
        int status;
    } cases[] = {
        {"the command ends", runs + "exit 0", 0, 0},
        {"the command fails", runs + "exit 3", 0, 3},
        {"SIGTERM", runs + "exec sleep 600", SIGTERM, 128 + SIGTERM},
        {"SIGINT", runs + "exec sleep 600", SIGINT, 128 + SIGINT},
        {"SIGHUP", runs + "exec sleep 600", SIGHUP, 128 + SIGHUP},
        {"SIGQUIT", runs + "exec sleep 600", SIGQUIT, 128 + SIGQUIT},
        {"SIGUSR1", runs + "exec sleep 600", SIGUSR1, 128 + SIGUSR1},
        // Killed ten seconds on.
        {"a command that ignores SIGTERM", runs + "trap '' TERM; exec sleep 600", SIGTERM, 128 + SIGTERM},
        {"SIGKILL", runs + "exec sleep 600", SIGKILL, 128 + SIGKILL},
        // What the command started goes with it.
        {"the command leaves a process running",
         "sleep 600 </dev/null >/dev/null 2>&1 & echo \"$DISPLAY $!\"; read go < '" + gate + "'; exit 0", 0, 0},
        // The command is killed ten seconds on; its child, which ignores
        // SIGTERM as well, five seconds after that.
        {"a command that ignores SIGTERM, and its child",
         "trap '' TERM; sleep 600 </dev/null >/dev/null 2>&1 & echo \"$DISPLAY $!\"; read go < '" + gate + "'; wait",
         SIGTERM, 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        testsupport::progress(std::string(c.way) + ": waiting for the server, then for the wrapper to end");
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        testsupport::Child child = testsupport::start(
            {TARVELON_SOURCE_DIR "/scripts/with-xvfb", "/bin/sh", "-c", c.command}, {{"TMPDIR", dir.file("tmp")}});
        const std::string said = firstLine(child, deadline);
        // The server is up before the command runs.
        const pid_t xvfb = said.empty() ? 0 : serverOf(child.pid);
        if (!said.empty()) openGate(gate);
        ASSERT_NE(xvfb, 0) << "the command never ran on the private server; the wrapper "
                           << testsupport::describe(testsupport::finish(child, 10));
        const pid_t command = std::stoi(said.substr(said.find(' ') + 1));
        if (c.signal) kill(child.pid, c.signal);
        EXPECT_EQ(exitStatus(child, deadline), c.status);
        EXPECT_FALSE(aliveAt(xvfb, deadline)) << "Xvfb " << xvfb << " still runs";
        EXPECT_FALSE(aliveAt(command, deadline)) << "the command still runs";
        // Killed outright too: the wrapper keeps no file of its own.
        EXPECT_EQ(scripttree::namesIn(dir, "tmp"), std::vector<std::string>{}) << "left in TMPDIR";
        // Whatever the wrapper left behind goes with its group.
        kill(-child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        close(child.outFd);
        close(child.errFd);
    }
}

// A signal that comes before the command has started, while the server is
// still on its way up, ends the wrapper as the signal would and takes the
// server with it. The server here never says it is ready.
TEST(WithXvfb, EndsOnASignalWhileTheServerStarts) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("bin"));
    dir.write("bin/Xvfb", "#!/bin/sh\necho $$ >\"" + dir.file("server") + ".new\"\nmv \"" + dir.file("server") +
                              ".new\" \"" + dir.file("server") + "\"\nexec sleep 600\n");
    std::filesystem::permissions(dir.file("bin/Xvfb"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    // SIGQUIT: bash ignores it itself, whatever its traps say.
    for (int sig : {SIGTERM, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        std::filesystem::remove(dir.file("server"));
        const auto deadline = Clock::now() + std::chrono::seconds(static_cast<long>(testsupport::patienceSeconds));
        testsupport::Child child = testsupport::start({TARVELON_SOURCE_DIR "/scripts/with-xvfb", "/bin/true"},
                                                      {{"PATH", dir.file("bin") + ":" + std::getenv("PATH")}});
        testsupport::waitFor(child, [&] { return std::filesystem::exists(dir.file("server")); },
                             std::chrono::duration<double>(deadline - Clock::now()).count());
        std::string server;
        std::ifstream(dir.file("server")) >> server;
        ASSERT_NE(server, "") << "the server never started; the wrapper "
                              << testsupport::describe(testsupport::finish(child, 10));
        kill(child.pid, sig);
        const int status = exitStatus(child, deadline);
        const bool left = kill(std::stoi(server), 0) == 0;
        if (left) kill(std::stoi(server), SIGKILL);
        const auto r = testsupport::finish(child, 10);
        EXPECT_EQ(status, 128 + sig) << testsupport::describe(r);
        EXPECT_FALSE(left) << "the server still runs";
    }
}

// Ctrl+C at the terminal reaches the whole foreground group, the command
// with the wrapper: the wrapper does not send it a second one, and ends as
// the command does. The command notes each SIGINT and ends with a status of
// its own once let through.
TEST(WithXvfb, CtrlCReachesTheCommandOnceAndItsStatusStands) {
    testsupport::TempDir dir;
    const std::string gate = dir.file("gate"), noted = dir.file("ints");
    dir.write("command", "trap 'echo int >>\"" + noted + "\"' INT\necho \"$DISPLAY $$\"\n"
                         "while [ ! -e \"" + gate + "\" ]; do sleep 0.05; done\nexit 7\n");
    const auto deadline = Clock::now() + std::chrono::seconds(static_cast<long>(testsupport::patienceSeconds));
    // On a terminal of its own, in its foreground group.
    testsupport::Child child = testsupport::start({"/usr/bin/script", "-qec",
                                                   "exec '" TARVELON_SOURCE_DIR "/scripts/with-xvfb' /bin/sh '" +
                                                       dir.file("command") + "'",
                                                   "/dev/null"},
                                                  {{"SHELL", "/bin/sh"}});
    const std::string said = firstLine(child, deadline);
    ASSERT_NE(said, "") << "the command never ran; " << testsupport::describe(testsupport::finish(child, 10));
    // What the terminal does on Ctrl+C.
    ::kill(-::getpgid(std::stoi(said.substr(said.find(' ') + 1))), SIGINT);
    const bool came = testsupport::waitFor(child, [&] { return std::filesystem::exists(noted); });
    openGate(gate);
    const auto r = testsupport::finish(child, testsupport::patienceSeconds);
    EXPECT_TRUE(came) << "the command never had SIGINT; " << testsupport::describe(r);
    EXPECT_EQ(r.status, 7) << testsupport::describe(r);
    std::string ints;
    if (came) ints = testsupport::readFile(noted);
    EXPECT_EQ(ints, "int\n") << testsupport::describe(r);
}

}  // namespace
