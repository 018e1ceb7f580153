#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// The environment of this process with the entries changed (an empty value
// unsets), as execve takes it.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!changes.count(entry.substr(0, entry.find('=')))) all.push_back(entry);
    }
    for (const auto& [k, v] : changes)
        if (!v.empty()) all.push_back(k + "=" + v);
    return all;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Writes "<text><number>\n" to standard error with nothing but write(2),
// which is all a forked child of a process with threads may call.
void reportFailure(const std::string& text, int number) {
    char digits[16];
    int n = 0;
    do digits[n++] = static_cast<char>('0' + number % 10); while ((number /= 10) > 0 && n < 16);
    ssize_t ignored = write(2, text.data(), text.size());
    while (n > 0) ignored = write(2, &digits[--n], 1);
    ignored = write(2, "\n", 1);
    (void)ignored;
}

}  // namespace

Child start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    // Everything the child needs is made before the fork: the test process may
    // have threads (a GL driver's, an audio library's), and after a fork only
    // the simplest calls are safe.
    std::vector<std::string> args = argv, environment = childEnvironment(env);
    std::vector<char*> argp = pointers(args), envp = pointers(environment);
    const std::string failed = "cannot run " + (argv.empty() ? std::string() : argv[0]) + ": errno ";
    // Close-on-exec: no other child inherits these ends.
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setpgid(0, 0);
        // Above the standard three first, so that no dup2 below overwrites
        // the source of another when this process had some of them closed.
        const int in = fcntl(open("/dev/null", O_RDONLY | O_CLOEXEC), F_DUPFD_CLOEXEC, 3);
        const int o = fcntl(out[1], F_DUPFD_CLOEXEC, 3), e = fcntl(err[1], F_DUPFD_CLOEXEC, 3);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        execve(argp[0], argp.data(), envp.data());
        reportFailure(failed, errno);
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Child c;
    c.pid = pid;
    c.outFd = out[0];
    c.errFd = err[0];
    return c;
}

RunResult finish(Child& c, double timeoutSeconds) {
    RunResult r;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    pollfd fds[2] = {{c.outFd, POLLIN, 0}, {c.errFd, POLLIN, 0}};
    int open = 2;
    bool ended = false;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            r.timedOut = true;
            kill(-c.pid, SIGKILL);
            kill(c.pid, SIGKILL);
            break;
        }
        // Once the child has ended, what it left in its group (a background
        // job still waiting for a window) would keep the streams open: it
        // goes now, while the unreaped child still holds the group's number.
        if (!ended && !running(c)) {
            ended = true;
            kill(-c.pid, SIGKILL);
        }
        int n = poll(fds, 2, static_cast<int>(left < 200 ? left : 200));
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got > 0) {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds) if (f.fd >= 0) close(f.fd);
    // Anything the child left behind in its group goes, while the child is
    // still unreaped, so the signal cannot reach a stranger.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(c.pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    kill(-c.pid, SIGKILL);
    int st = 0;
    waitpid(c.pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    c.pid = -1;
    return r;
}

std::string describe(const RunResult& r) {
    std::ostringstream s;
    if (r.timedOut) s << "still running when the time ran out, so killed; ";
    if (r.signal != 0) {
        const char* name = strsignal(r.signal);
        s << "ended by signal " << r.signal << " (" << (name ? name : "unknown") << ")\n";
    } else {
        s << "exited with status " << r.status << "\n";
    }
    const auto stream = [&s](const char* name, const std::string& text) {
        if (text.empty()) {
            s << name << ": nothing\n";
            return;
        }
        s << name << ":\n" << text;
        if (text.back() != '\n') s << "\n(no line feed at the end)\n";
    };
    stream("standard output", r.out);
    stream("standard error", r.err);
    return s.str();
}

bool running(const Child& c) {
    siginfo_t info{};
    return c.pid > 0 && ::waitid(P_PID, static_cast<id_t>(c.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

bool waitFor(const Child& c, const std::function<bool()>& seen, double timeoutSeconds, double everySeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (seen()) return true;
        // Looked at once more after the end: the child may have made it as it went.
        if (!running(c)) return seen();
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::duration<double>(everySeconds));
    }
}

bool awaitEnd(const Child& c, double timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (running(c)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::usleep(20000);
    }
    return true;
}

RunResult run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              double timeoutSeconds) {
    Child c = start(argv, env);
    return finish(c, timeoutSeconds);
}

RunResult runIn(const std::string& cwd, const std::vector<std::string>& argv,
                const std::map<std::string, std::string>& env, double timeoutSeconds) {
    std::vector<std::string> sh = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", cwd};
    sh.insert(sh.end(), argv.begin(), argv.end());
    return run(sh, env, timeoutSeconds);
}

std::optional<double> testLimitSeconds() {
    const char* limit = std::getenv("TARVELON_TEST_LIMIT");
    if (!limit || !*limit) return std::nullopt;
    return std::strtod(limit, nullptr);
}

void progress(const std::string& what) {
    std::fprintf(stdout, "[ step     ] %s\n", what.c_str());
    std::fflush(stdout);
}

std::string buildDemoDir() { return TARVELON_DEMO_DIR; }

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tarvelon-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempDir::copyFromDemo(const std::vector<std::string>& names) const {
    for (const auto& n : names) copyFile(buildDemoDir() + "/" + n, file(n));
}

void TempDir::write(const std::string& name, const std::string& bytes) const { writeFile(file(name), bytes); }
std::string TempDir::read(const std::string& name) const { return readFile(file(name)); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void copyFile(const std::string& from, const std::string& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace testsupport
