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

    // False on failure; error() then names the reason.
    bool open(const std::string& path);
    // The size of a regular file; false for anything else (a directory).
    bool size(std::uint64_t& out);
    bool seek(std::uint64_t offset);
    // Reads until n bytes arrived or the file ends; -1 on a read error.
    std::int64_t readUpTo(void* buffer, std::size_t n);
    // False when closing reports an error.
    bool close();

    const std::string& error() const { return error_; }

private:
    bool fail(const char* operation);
    int fd_ = -1;
    std::string error_;
};

}  // namespace files::native
