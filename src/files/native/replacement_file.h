// A file written beside the one it replaces, under a temporary name, and
// renamed over it only once complete and on disk: whatever stops the writer
// (an error, any signal that ends the process, a closed output pipe) leaves
// the old file whole and no temporary behind. A path that is a symbolic link
// replaces the file the link leads to; the link stays.
#pragma once

#include <cstddef>
#include <string>

namespace files::native {

class ReplacementFile {
public:
    // Creates the temporary beside path (beside the file a link leads to);
    // false on failure, error() names it. What exists there must be a
    // regular file.
    bool open(const std::string& path);
    // Drops the temporary unless commit() has renamed it.
    ~ReplacementFile();
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool write(const void* data, std::size_t n);
    // Flushes to disk, then puts the new file in the old one's place.
    bool commit();

    // The temporary's name while one exists.
    const std::string& temporaryPath() const { return temporary_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const char* operation);
    void discard();
    int fd_ = -1;
    std::string path_, temporary_, error_;
};

}  // namespace files::native
