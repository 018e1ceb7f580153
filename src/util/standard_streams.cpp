#include "util/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace util {

void openStandardStreams() noexcept {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() returns the lowest free descriptor, which is this one.
        int got;
        do got = ::open("/dev/null", O_RDWR);
        while (got < 0 && errno == EINTR);
        if (got != fd) std::_Exit(127);
    }
}

}  // namespace util
