// Launch to first frame: the show against a bare GLUT program with the same
// display mode and window size, at 1280x720 and 1920x1080.
//
//   XVFB_SCREEN=1920x1080x24 scripts/with-xvfb build/bench/bench_startup [runs]
//
// Each run starts the show and the bare program one after the other (which
// goes first alternates), each with a preloaded glutSwapBuffers that finishes
// the first frame, hands the moment back through a pipe and ends the process.
// A program's time runs from just before it is started to that moment; its
// peak memory is the child's maximum resident set up to then. Prints the
// medians of both and the ratio of the medians. The show plays on SDL's
// dummy driver; its folder is the build's demo folder or TARVELON_DEMO_DIR.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::int64_t nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Launch {
    double seconds;
    double peakMB;
};

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_startup: %s\n", what.c_str());
    std::exit(1);
}

// Runs argv to its first swap; the child's standard output is dropped.
Launch toFirstSwap(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) die(std::string("pipe: ") + std::strerror(errno));

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LD_PRELOAD=", 0) != 0 && entry.rfind("SDL_AUDIODRIVER=", 0) != 0) env.push_back(entry);
    }
    env.push_back(std::string("LD_PRELOAD=") + TARVELON_FIRST_SWAP_SHIM);
    env.push_back("TARVELON_FIRST_SWAP_FD=3");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp, args;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& a : argCopy) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

    pid_t pid = -1;
    const std::int64_t start = nowNs();
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) die("cannot start " + argv[0] + ": " + std::strerror(spawned));

    // The child's first frame, or its end without one.
    std::string line;
    char buf[64];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, 300000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            kill(pid, SIGKILL);
            die(argv[0] + " drew no frame within 300 s");
        }
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        line.append(buf, std::size_t(n));
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (line.empty()) die(argv[0] + " ended without drawing a frame (status " + std::to_string(status) + ")");
    return Launch{double(std::stoll(line) - start) / 1e9, double(usage.ru_maxrss) / 1024.0};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    if (runs < 1) die("usage: bench_startup [runs]");
    if (!std::getenv("DISPLAY")) die("needs an X display (e.g. scripts/with-xvfb)");
    const char* dirEnv = std::getenv("TARVELON_DEMO_DIR");
    const std::string demo = dirEnv && *dirEnv ? dirEnv : TARVELON_BENCH_DEMO_DIR;

    std::printf("%-10s %5s %12s %12s %7s %14s %14s\n", "size", "runs", "show (s)", "bare (s)", "ratio",
                "show peak MB", "bare peak MB");
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        const std::vector<std::string> show = {demo + "/tarvelon",
                                               "(" + std::to_string(w) + "," + std::to_string(h) + ")"};
        const std::vector<std::string> bare = {TARVELON_BARE_WINDOW, std::to_string(w), std::to_string(h)};
        std::vector<double> showT, bareT, showM, bareM;
        for (int r = 0; r < runs; ++r) {
            Launch s{}, b{};
            if (r % 2 == 0) {
                s = toFirstSwap(show, {"SDL_AUDIODRIVER=dummy"});
                b = toFirstSwap(bare, {});
            } else {
                b = toFirstSwap(bare, {});
                s = toFirstSwap(show, {"SDL_AUDIODRIVER=dummy"});
            }
            showT.push_back(s.seconds);
            bareT.push_back(b.seconds);
            showM.push_back(s.peakMB);
            bareM.push_back(b.peakMB);
        }
        const double st = median(showT), bt = median(bareT);
        std::printf("%-10s %5d %12.3f %12.3f %7.2f %14.1f %14.1f\n",
                    (std::to_string(w) + "x" + std::to_string(h)).c_str(), runs, st, bt, st / bt, median(showM),
                    median(bareM));
        std::fflush(stdout);
    }
    return 0;
}
