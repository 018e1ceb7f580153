// A read-only file descriptor for the archive code: open, size, seek and
// reads that report exactly how many bytes arrived, so no caller ever hands
// out bytes that were not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace files::native {

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False on failure; error() then names the reason. Only regular files
    // open: a FIFO, device or directory is refused without waiting on it.
    bool open(const std::string& path);
    bool size(std::uint64_t& out);
    // Whether path names the very file that is open (a link or another
    // spelling included); false when path names nothing.
    bool isSameFileAs(const std::string& path) const;
    bool seek(std::uint64_t offset);
    // Reads until n bytes arrived or the file ends; -1 on a read error.
    std::int64_t readUpTo(void* buffer, std::size_t n);
    // The same from an absolute offset, leaving the file position alone and
    // recording no error: safe from several threads at once.
    std::int64_t readUpToAt(std::uint64_t offset, void* buffer, std::size_t n) const;
    // False when closing reports an error.
    bool close();

    const std::string& error() const { return error_; }

private:
    bool fail(const char* operation);
    int fd_ = -1;
    std::string error_;
};

}  // namespace files::native
