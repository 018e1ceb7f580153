#include "files/native/replacement_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace files::native {

namespace {

// Every signal whose default action ends the process and that a handler can
// catch: sent from outside (Ctrl+C, Ctrl+\, kill, a closed pipe, a timer) or
// raised by a fault, none of them may leave the temporary behind. SIGKILL
// cannot be caught. The real-time signals are numbered at run time.
const std::vector<int>& endingSignals() {
    static const std::vector<int> list = [] {
        std::vector<int> s = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                              SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                              SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) s.push_back(sig);
        return s;
    }();
    return list;
}

// What the handler reads, which may use neither the heap nor locks: the
// temporary's name and the action each signal had before. One replacement at
// a time per process.
char pendingName[4096];
constexpr int signalSlots = 65;
struct sigaction previous[signalSlots];
bool taken[signalSlots];

// Removes the temporary, then gives the signal back to whoever had it before
// (the default action, as a rule), as if the writer had never been there.
extern "C" void removePendingAndResignal(int sig) {
    if (pendingName[0] != '\0') ::unlink(pendingName);
    ::sigaction(sig, &previous[sig], nullptr);
    ::raise(sig);  // delivered, with the previous action, once the handler returns
}

sigset_t endingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : endingSignals()) sigaddset(&set, sig);
    return set;
}

// Runs f with the ending signals held back, so the handler never sees a
// temporary half-recorded.
template <typename F>
void withEndingSignalsHeld(F f) {
    const sigset_t set = endingSet();
    sigset_t old;
    ::sigprocmask(SIG_BLOCK, &set, &old);
    f();
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void installCleanup() {
    for (int sig : endingSignals()) {
        if (sig >= signalSlots || ::sigaction(sig, nullptr, &previous[sig]) != 0) continue;
        // A signal the parent chose to ignore stays ignored.
        if (previous[sig].sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = removePendingAndResignal;
        sigemptyset(&sa.sa_mask);
        taken[sig] = ::sigaction(sig, &sa, nullptr) == 0;
    }
}

void removeCleanup() {
    for (int sig : endingSignals()) {
        if (sig >= signalSlots || !taken[sig]) continue;
        ::sigaction(sig, &previous[sig], nullptr);
        taken[sig] = false;
    }
}

std::string folderOf(const std::string& path) {
    const std::string::size_type cut = path.find_last_of('/');
    return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

// The file a chain of symbolic links ends at (path itself when it is not a
// link, whether or not it exists): replacing the link by a regular file would
// leave the file it points at as it was. A relative link is read from the
// link's own folder.
bool followLinks(std::string& path) {
    namespace fs = std::filesystem;
    fs::path at = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(at, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            errno = ec.value();
            return false;
        }
        if (!fs::is_symlink(st)) {
            path = at.string();
            return true;
        }
        const fs::path to = fs::read_symlink(at, ec);
        if (ec) {
            errno = ec.value();
            return false;
        }
        at = to.is_absolute() ? to : at.parent_path() / to;
    }
    errno = ELOOP;
    return false;
}

}  // namespace

bool ReplacementFile::fail(const char* operation) {
    error_ = std::string(operation) + ": " + std::strerror(errno);
    return false;
}

bool ReplacementFile::open(const std::string& path) {
    path_ = path;
    if (!followLinks(path_)) return fail("open");
    // Only a regular file is replaced: renaming over a FIFO, a device or a
    // folder that a link leads to would put the archive in its place.
    struct stat old;
    mode_t mode;
    if (::stat(path_.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            errno = EISDIR;
            return fail("open");
        }
        if (!S_ISREG(old.st_mode)) {
            error_ = "open: not a regular file";
            return false;
        }
        mode = old.st_mode & 07777;
    } else if (errno == ENOENT) {
        // What a newly created file would get.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    } else {
        return fail("open");
    }

    std::string name = path_ + ".XXXXXX";
    if (name.size() >= sizeof pendingName) {
        errno = ENAMETOOLONG;
        return fail("open");
    }
    int saved = 0;
    withEndingSignalsHeld([&] {
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        saved = errno;
        if (fd_ < 0) return;
        temporary_ = name;
        std::memcpy(pendingName, name.c_str(), name.size() + 1);
        installCleanup();
    });
    errno = saved;
    if (fd_ < 0) return fail("open");
    return ::fchmod(fd_, mode) == 0 || fail("open");
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
    withEndingSignalsHeld([&] {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        temporary_.clear();
        pendingName[0] = '\0';
        removeCleanup();
    });
}

bool ReplacementFile::write(const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd_, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return fail("write");
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

bool ReplacementFile::commit() {
    if (::fsync(fd_) != 0) return fail("write");
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail("close");
    bool renamed = false;
    int saved = 0;
    withEndingSignalsHeld([&] {
        renamed = ::rename(temporary_.c_str(), path_.c_str()) == 0;
        saved = errno;
        if (!renamed) return;
        temporary_.clear();
        pendingName[0] = '\0';
    });
    errno = saved;
    if (!renamed) return fail("rename");
    discard();
    // The rename itself is on disk only once the folder is.
    const int folder = ::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

}  // namespace files::native
