#include "files/native/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace files::native {

namespace {

// Calls read(into, count, bytes so far) until n bytes arrived or the file
// ends; -1 on a read error, errno telling which.
template <typename Read>
std::int64_t readAll(void* buffer, std::size_t n, Read read) {
    auto* p = static_cast<char*>(buffer);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = read(p + got, n - got, got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += std::size_t(r);
    }
    return std::int64_t(got);
}

}  // namespace

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool InputFile::fail(const char* operation) {
    error_ = std::string(operation) + ": " + std::strerror(errno);
    return false;
}

bool InputFile::open(const std::string& path) {
    // Without O_NONBLOCK opening a FIFO waits for a writer that may never come.
    do fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) return fail("open");
    // Checked on the open descriptor, so nothing can swap the file in between.
    struct stat st;
    if (::fstat(fd_, &st) != 0) return fail("open");
    if (!S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return fail("open");
        }
        error_ = "open: not a regular file";
        return false;
    }
    // Reads of a regular file never wait anyway; clearing the flag keeps them plain.
    const int flags = ::fcntl(fd_, F_GETFL);
    return (flags >= 0 && ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == 0) || fail("open");
}

bool InputFile::size(std::uint64_t& out) {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return fail("size");
    out = std::uint64_t(st.st_size);
    return true;
}

bool InputFile::isSameFileAs(const std::string& path) const {
    struct stat mine, theirs;
    return !path.empty() && ::fstat(fd_, &mine) == 0 && ::stat(path.c_str(), &theirs) == 0 &&
           mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

bool InputFile::seek(std::uint64_t offset) {
    return ::lseek(fd_, off_t(offset), SEEK_SET) == off_t(offset) || fail("seek");
}

std::int64_t InputFile::readUpTo(void* buffer, std::size_t n) {
    const std::int64_t got = readAll(buffer, n, [this](char* into, std::size_t count, std::size_t) {
        return ::read(fd_, into, count);
    });
    if (got < 0) fail("read");
    return got;
}

std::int64_t InputFile::readUpToAt(std::uint64_t offset, void* buffer, std::size_t n) const {
    return readAll(buffer, n, [this, offset](char* into, std::size_t count, std::size_t done) {
        return ::pread(fd_, into, count, off_t(offset + done));
    });
}

bool InputFile::close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || fail("close");
}

}  // namespace files::native
