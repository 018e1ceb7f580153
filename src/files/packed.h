// The data archive "stuff.dat": its entry header format, the two key streams,
// the start-up scan that verifies every entry's keyed digest, the index cell,
// and reading an entry's plain bytes by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "files/md5.h"
#include "util/cell.h"

namespace files::packed {

using md5::MD5;

constexpr std::size_t headerSize = 88;
constexpr std::size_t nameFieldSize = 64;
constexpr std::size_t formatSize = 4;
constexpr std::size_t maxNameLength = 60;
constexpr std::int32_t archiveKeyLength = 4096;
extern const char* const archiveFileName;  // "stuff.dat"

struct Format {
    bool isEncrypted = false;
    bool isCompressed = false;
};

// One index entry. f_offset is the absolute offset of the entry's data; it is
// not part of the header and reads as 0 from one.
struct File {
    std::string f_name;
    MD5 f_hash;
    Format f_format;
    std::int32_t f_len = 0;
    std::int32_t f_offset = 0;
};

// Record-style text forms.
std::string showFormat(const Format& f);
std::string showFile(const File& f);

// Raw forms, little-endian: the 88-byte entry header, the 64-byte name field
// (length word plus 60 bytes) and the 4-byte flags word. Each comes plain, at
// element i (address + i * size) and at a byte offset.
File headerRead(const void* address);
void headerWrite(void* address, const File& f);
File headerReadAt(const void* address, std::size_t i);
void headerWriteAt(void* address, std::size_t i, const File& f);
File headerReadOff(const void* address, std::size_t offset);
void headerWriteOff(void* address, std::size_t offset, const File& f);

// Reading takes the length word and that many bytes: the caller makes sure it
// is at most 60. Writing a name longer than 60 throws std::length_error.
std::string nameRead(const void* address);
void nameWrite(void* address, const std::string& name);
std::string nameReadAt(const void* address, std::size_t i);
void nameWriteAt(void* address, std::size_t i, const std::string& name);
std::string nameReadOff(const void* address, std::size_t offset);
void nameWriteOff(void* address, std::size_t offset, const std::string& name);

std::vector<std::uint8_t> nameBytesRead(const void* address);
void nameBytesWrite(void* address, const std::vector<std::uint8_t>& name);
std::vector<std::uint8_t> nameBytesReadAt(const void* address, std::size_t i);
void nameBytesWriteAt(void* address, std::size_t i, const std::vector<std::uint8_t>& name);
std::vector<std::uint8_t> nameBytesReadOff(const void* address, std::size_t offset);
void nameBytesWriteOff(void* address, std::size_t offset, const std::vector<std::uint8_t>& name);

Format formatRead(const void* address);
void formatWrite(void* address, const Format& f);
Format formatReadAt(const void* address, std::size_t i);
void formatWriteAt(void* address, std::size_t i, const Format& f);
Format formatReadOff(const void* address, std::size_t offset);
void formatWriteOff(void* address, std::size_t offset, const Format& f);

// The scrambling key (A) and the digest key (B): 4096 bytes each, drawn from
// std::mt19937 seeded with ARCHIVE_SCRAMBLE_SEED / ARCHIVE_DIGEST_SEED, built
// on first use and never changed.
const std::uint8_t* archiveKeyA();
const std::uint8_t* archiveKeyB();

// Why a scan refused the archive: the whole line to print.
struct ScanFailure {
    std::string line;
};
using ScanResult = std::variant<std::vector<File>, ScanFailure>;

// Hands over the archive's next n bytes, or returns the line that ends the
// scan (a read error, a file shorter than its size said).
using ArchiveReader = std::function<std::optional<std::string>(std::uint8_t* into, std::size_t n)>;

// Verifies every entry of an archive of `size` bytes, read front to back in
// one pass, in file order, and returns the index. Asks the reader for no byte
// past `size` and never ends the process.
ScanResult scanArchiveStream(std::uint64_t size, const ArchiveReader& readNext);
// The same over an archive held in memory, which is left untouched.
ScanResult scanArchive(const std::uint8_t* buffer, std::size_t size);

// Created empty; loadArchive fills it.
util::Cell<std::vector<File>>& archiveIndexVar();

// Opens the archive at path and verifies every entry; when all pass, stores
// the index and keeps this very file open for every later entry read, so a
// file put in its place afterwards (a new pack, say) is never read. Prints
// and ends nothing: returns the line a failure would end the process with.
std::optional<std::string> loadArchive(const std::string& path);

// Establishes the demo directory, loads "stuff.dat" as above and prints
// "oke". Every failure prints its line and ends with status 1.
void openArchive();

std::vector<File> getArchiveIndex();
// The first entry named exactly so, or the not-found line and status 1.
File lookupPacked(const std::string& name);
// The entry's plain bytes, read anew from the archive file that was verified
// and checked against the entry's digest again: bytes written over the file
// since start-up end the process with the data-corrupted line.
std::vector<std::uint8_t> readPackedFile(const std::string& name);

// The line a failed entry read prints before the process ends with status 1.
struct ReadFailure {
    std::string line;
};
using PackedRead = std::variant<std::vector<std::uint8_t>, ReadFailure>;
// What readPackedFile reads, or the line it would end the process with; ends
// nothing itself, so it may run on any thread once the archive is open.
PackedRead tryReadPackedFile(const std::string& name);
// The first entry named exactly so, if any.
std::optional<File> findPacked(const std::string& name);
std::string readPackedBytes(const std::string& name);

// "fatal error: file not found: " name, status 1.
[[noreturn]] void fatalFileNotFound(const std::string& name);
std::string notFoundLine(const std::string& name);

}  // namespace files::packed
