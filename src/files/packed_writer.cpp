#include "files/packed_writer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "files/demo_path.h"
#include "files/native/input_file.h"
#include "files/native/md5.h"
#include "files/native/replacement_file.h"
#include "files/packed.h"
#include "util/failure.h"

namespace files::packed {

namespace {

constexpr std::uint64_t maxLength = std::uint64_t(std::numeric_limits<std::int32_t>::max());

[[noreturn]] void ioError(const std::string& path, const std::string& reason) {
    throw std::runtime_error(path + ": " + reason);
}

// Opens path and returns its size, refusing what one entry cannot hold.
std::uint64_t openInput(native::InputFile& in, const std::string& path) {
    std::uint64_t size = 0;
    if (!in.open(path) || !in.size(size)) ioError(path, in.error());
    if (size > maxLength) ioError(path, "larger than an archive entry can hold");
    return size;
}

std::vector<std::uint8_t> readInput(native::InputFile& in, const std::string& path, std::uint64_t size) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
    const std::int64_t got = in.readUpTo(buffer.data(), buffer.size());
    if (got < 0) ioError(path, in.error());
    if (std::uint64_t(got) != size) ioError(path, "read: file shorter than its size");
    // Bytes past the size it announced (a /proc file says 0) would be left out.
    std::uint8_t more;
    const std::int64_t extra = in.readUpTo(&more, 1);
    if (extra < 0) ioError(path, in.error());
    if (extra > 0) ioError(path, "read: file longer than its size");
    return buffer;
}

// Whether x is a file to pack. A name that does not exist and a folder are
// skipped; a name that cannot be looked up (behind a folder that cannot be
// searched, a loop of links) may well be a file, and leaving it out would
// make an archive that silently lacks it.
bool isInput(const std::string& x) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(x, ec);
    // Only ENOENT and ENOTDIR give "not found".
    if (st.type() == std::filesystem::file_type::not_found) return false;
    if (ec) ioError(x, "stat: " + ec.message());
    return !std::filesystem::is_directory(st);
}

// The report on standard output is what the command leaves its user: a line
// that cannot be written (a full disk, a reader that has gone) is an error
// like a failed read, found while the old archive is still in place.
void checkReport() {
    if (!std::cout) throw std::runtime_error(std::string("standard output: write: ") + std::strerror(errno));
}

void say(const std::string& line) {
    std::cout << line << '\n';
    checkReport();
}

// Lines still held in the buffer go out now, so their failure is seen too.
void flushReport() {
    std::cout.flush();
    checkReport();
}

md5::MD5 digestOf(std::vector<std::uint8_t>& plain) {
    return md5::keyedHash(plain.data(), archiveKeyB(), std::int32_t(plain.size()), archiveKeyLength);
}

}  // namespace

void packArchive(const std::vector<std::string>& args) {
    demo_path::initDemoPath();
    const std::string out = demo_path::getDemoPath() + archiveFileName;
    say("output = " + out);

    // The old archive stays in place, whole, until the new one is complete.
    native::ReplacementFile output;
    if (!output.open(out)) ioError(out, output.error());
    auto write = [&](const void* data, std::size_t n) {
        if (!output.write(data, n)) ioError(out, output.error());
    };

    std::uint64_t archiveSize = 0;
    std::size_t entries = 0;
    for (const std::string& x : args) {
        if (!isInput(x)) continue;
        // A longer name does not fit the header; stop before anything of it is written.
        if (x.size() > maxNameLength)
            throw std::runtime_error(x + ": entry name longer than " + std::to_string(maxNameLength) + " bytes");
        say("processing " + x);
        native::InputFile in;
        const std::uint64_t n = openInput(in, x);
        if (in.isSameFileAs(out) || in.isSameFileAs(output.temporaryPath()))
            throw std::runtime_error(x + ": is the archive being written");
        // Entry offsets are signed 32-bit numbers in the index.
        if (archiveSize + headerSize + n > maxLength) ioError(out, "archive would exceed 2 GiB");
        say("size = " + std::to_string(n));
        std::vector<std::uint8_t> buffer = readInput(in, x, n);
        say("readed");
        const md5::MD5 d = digestOf(buffer);
        say(x + " -> " + md5::md5Show(d));
        native::xor_buffer(buffer.data(), archiveKeyA(), std::int32_t(n), archiveKeyLength);

        File entry;
        entry.f_name = x;
        entry.f_hash = d;
        entry.f_format = Format{true, false};
        entry.f_len = std::int32_t(n);
        std::uint8_t header[headerSize];
        headerWrite(header, entry);
        write(header, headerSize);
        write(buffer.data(), buffer.size());
        archiveSize += headerSize + n;
        ++entries;
        if (!in.close()) ioError(x, in.error());
    }
    // The reader refuses an empty archive; the old one is worth more.
    if (entries == 0) throw std::runtime_error("no file to pack; " + out + " left as it was");
    flushReport();
    if (!output.commit()) ioError(out, output.error());
    // The new archive is in place by now; a report that cannot say so still fails.
    say("ok.");
    flushReport();
}

md5::MD5 hashFile(const std::string& path) {
    native::InputFile in;
    const std::uint64_t n = openInput(in, path);
    std::vector<std::uint8_t> buffer = readInput(in, path, n);
    const md5::MD5 d = digestOf(buffer);
    if (!in.close()) ioError(path, in.error());
    return d;
}

void listFileHashes(const std::vector<std::string>& args) {
    for (const std::string& x : args) {
        const md5::MD5 d = hashFile(x);
        say(x + " -> " + md5::md5Show(d));
    }
    say("ok.");
    flushReport();
}

std::ifstream openPackedHandle(const std::string& name) {
    const File f = lookupPacked(name);
    const std::string path = demo_path::getDemoPath() + archiveFileName;
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.seekg(f.f_offset)) util::fatal(std::string("fatal error: file not found: ") + archiveFileName);
    if (f.f_format.isEncrypted) util::fatal("seeking at encrypted data");
    if (f.f_format.isCompressed) util::fatal("seeking at compressed data");
    return in;
}

}  // namespace files::packed
