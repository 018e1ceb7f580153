#include "files/native/replacement_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace files::native {

namespace {

// The signals that end a writer from outside. A handler removes the
// temporary and then lets the signal do what it would have done.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The temporary's name for the handler, which may use neither the heap nor
// locks. One replacement at a time per process.
char pendingName[4096];

extern "C" void removePendingAndResignal(int sig) {
    if (pendingName[0] != '\0') ::unlink(pendingName);
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered, with the default action, once the handler returns
}

sigset_t endingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : endingSignals) sigaddset(&set, sig);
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
    for (int sig : endingSignals) {
        struct sigaction now {};
        ::sigaction(sig, nullptr, &now);
        // A signal the parent chose to ignore stays ignored.
        if (now.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = removePendingAndResignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
}

void removeCleanup() {
    for (int sig : endingSignals) {
        struct sigaction now {};
        ::sigaction(sig, nullptr, &now);
        if (now.sa_handler == removePendingAndResignal) ::signal(sig, SIG_DFL);
    }
}

std::string folderOf(const std::string& path) {
    const std::string::size_type cut = path.find_last_of('/');
    return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

// The mode the old file had, or what a newly created file would get.
mode_t modeFor(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool ReplacementFile::fail(const char* operation) {
    error_ = std::string(operation) + ": " + std::strerror(errno);
    return false;
}

bool ReplacementFile::open(const std::string& path) {
    path_ = path;
    std::string name = path + ".XXXXXX";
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
    return ::fchmod(fd_, modeFor(path)) == 0 || fail("open");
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
