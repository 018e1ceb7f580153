// scripts/with-xvfb takes its private Xvfb down on every way out: a server left
// behind is re-parented to init and lives on after the run.
#include <child.h>

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The first line the child writes, or "" if none comes before the deadline.
std::string firstLine(int fd, Clock::time_point deadline) {
    std::string got;
    while (got.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got.substr(0, got.find('\n'));
}

// Waits for the wrapper alone; its process group is left untouched so that a
// server it leaves behind is still there to be seen.
int exitStatus(pid_t pid, Clock::time_point deadline) {
    int st = 0;
    while (waitpid(pid, &st, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &st, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

TEST(WithXvfb, LeavesNoServerBehindOnAnyWayOut) {
    // The command names its server (its parent's Xvfb child), then ends or waits to be stopped.
    const std::string names = "pgrep -P $PPID -x Xvfb; ";
    const struct {
        const char* way;
        std::string command;
        int signal;  // sent to the wrapper only, as a service manager would
        int status;
    } cases[] = {
        {"the command ends", names + "exit 0", 0, 0},
        {"the command fails", names + "exit 3", 0, 3},
        {"SIGTERM", names + "exec sleep 600", SIGTERM, 128 + SIGTERM},
        {"SIGINT", names + "exec sleep 600", SIGINT, 128 + SIGINT},
        {"SIGHUP", names + "exec sleep 600", SIGHUP, 128 + SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        testsupport::Child child =
            testsupport::start({TARVELON_SOURCE_DIR "/scripts/with-xvfb", "/bin/sh", "-c", c.command});
        const std::string server = firstLine(child.outFd, deadline);
        ASSERT_FALSE(server.empty()) << "the command never ran on the private server";
        const pid_t xvfb = std::stoi(server);
        if (c.signal) kill(child.pid, c.signal);
        EXPECT_EQ(exitStatus(child.pid, deadline), c.status);
        const bool left = kill(xvfb, 0) == 0;
        EXPECT_FALSE(left) << "Xvfb " << xvfb << " still runs";
        // Whatever the wrapper left behind goes with its group.
        kill(-child.pid, SIGKILL);
        close(child.outFd);
        close(child.errFd);
    }
}

}  // namespace
