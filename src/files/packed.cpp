#include "files/packed.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>

#include "files/demo_path.h"
#include "files/native/input_file.h"
#include "files/native/md5.h"
#include "util/failure.h"

namespace files::packed {

const char* const archiveFileName = "stuff.dat";

namespace {

const std::uint8_t* bytes(const void* p) { return static_cast<const std::uint8_t*>(p); }
std::uint8_t* bytes(void* p) { return static_cast<std::uint8_t*>(p); }

std::uint32_t readWord(const void* p) {
    const std::uint8_t* b = bytes(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

void writeWord(void* p, std::uint32_t w) {
    std::uint8_t* b = bytes(p);
    for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(w >> (8 * i));
}

const char* showBool(bool b) { return b ? "True" : "False"; }

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c >= 32 && c < 127) {
                    out += char(c);
                } else {
                    out += "\\" + std::to_string(c);
                    // A digit right after a numeric escape would be read as part of it.
                    if (i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9') out += "\\&";
                }
        }
    }
    return out + "\"";
}

std::vector<std::uint8_t> makeKey(std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> key(archiveKeyLength);
    // The top eight bits of a 32-bit draw: uniform over 0..255 and the same
    // with every standard library, which uniform_int_distribution is not.
    for (auto& k : key) k = std::uint8_t(gen() >> 24);
    return key;
}

std::string archivePath() { return demo_path::getDemoPath() + archiveFileName; }

const std::string damaged = "fatal error: archive damaged: ";

}  // namespace

std::string showFormat(const Format& f) {
    return std::string("Format {isEncrypted = ") + showBool(f.isEncrypted) +
           ", isCompressed = " + showBool(f.isCompressed) + "}";
}

std::string showFile(const File& f) {
    return "File {f_name = " + quoted(f.f_name) + ", f_hash = " + md5::md5Show(f.f_hash) +
           ", f_format = " + showFormat(f.f_format) + ", f_len = " + std::to_string(f.f_len) +
           ", f_offset = " + std::to_string(f.f_offset) + "}";
}

// ---- raw forms

std::string nameRead(const void* address) {
    const std::uint32_t n = readWord(address);
    return std::string(reinterpret_cast<const char*>(bytes(address) + 4), n);
}

void nameWrite(void* address, const std::string& name) {
    if (name.size() > maxNameLength) throw std::length_error("entry name longer than 60 bytes: " + name);
    std::uint8_t* field = bytes(address);
    writeWord(field, std::uint32_t(name.size()));
    std::memcpy(field + 4, name.data(), name.size());
    std::memset(field + 4 + name.size(), 0, maxNameLength - name.size());
}

std::vector<std::uint8_t> nameBytesRead(const void* address) {
    const std::uint32_t n = readWord(address);
    return std::vector<std::uint8_t>(bytes(address) + 4, bytes(address) + 4 + n);
}

void nameBytesWrite(void* address, const std::vector<std::uint8_t>& name) {
    nameWrite(address, std::string(name.begin(), name.end()));
}

Format formatRead(const void* address) {
    const std::uint32_t w = readWord(address);
    return Format{(w & 1u) != 0, (w & 2u) != 0};
}

void formatWrite(void* address, const Format& f) {
    writeWord(address, (f.isEncrypted ? 1u : 0u) + (f.isCompressed ? 2u : 0u));
}

File headerRead(const void* address) {
    const std::uint8_t* h = bytes(address);
    File f;
    f.f_name = nameRead(h);
    f.f_hash = md5::md5Read(h + 64);
    f.f_format = formatRead(h + 80);
    f.f_len = std::int32_t(readWord(h + 84));
    f.f_offset = 0;
    return f;
}

void headerWrite(void* address, const File& f) {
    std::uint8_t* h = bytes(address);
    nameWrite(h, f.f_name);
    md5::md5Write(h + 64, f.f_hash);
    formatWrite(h + 80, f.f_format);
    writeWord(h + 84, std::uint32_t(f.f_len));
}

#define TV_RAW_FORMS(T, read, write, size)                                                            \
    T read##At(const void* a, std::size_t i) { return read(bytes(a) + i * (size)); }                   \
    void write##At(void* a, std::size_t i, const T& v) { write(bytes(a) + i * (size), v); }            \
    T read##Off(const void* a, std::size_t offset) { return read(bytes(a) + offset); }                 \
    void write##Off(void* a, std::size_t offset, const T& v) { write(bytes(a) + offset, v); }
TV_RAW_FORMS(File, headerRead, headerWrite, headerSize)
TV_RAW_FORMS(std::string, nameRead, nameWrite, nameFieldSize)
TV_RAW_FORMS(std::vector<std::uint8_t>, nameBytesRead, nameBytesWrite, nameFieldSize)
TV_RAW_FORMS(Format, formatRead, formatWrite, formatSize)
#undef TV_RAW_FORMS

// ---- keys

const std::uint8_t* archiveKeyA() {
    static const std::vector<std::uint8_t> key = makeKey(ARCHIVE_SCRAMBLE_SEED);
    return key.data();
}

const std::uint8_t* archiveKeyB() {
    static const std::vector<std::uint8_t> key = makeKey(ARCHIVE_DIGEST_SEED);
    return key.data();
}

// ---- the start-up scan

namespace {

// Scrambling and digest keys XOR-ed together: a stored scrambled byte XOR this
// is its plain byte XOR the digest key, so one pass serves both.
const std::uint8_t* scrambledDigestKey() {
    static const std::vector<std::uint8_t> key = [] {
        std::vector<std::uint8_t> k(archiveKeyB(), archiveKeyB() + archiveKeyLength);
        native::xor_buffer(k.data(), archiveKeyA(), archiveKeyLength, archiveKeyLength);
        return k;
    }();
    return key.data();
}

// Whole key lengths, so every chunk of an entry starts at key byte 0.
constexpr std::size_t scanChunk = 16 * std::size_t(archiveKeyLength);

// Feeds stored entry bytes to a digest of the entry's plain bytes. The bytes
// are left XOR-ed with the digest key; they must start at the entry's key
// byte 0 (a whole number of key lengths into the entry).
void appendKeyed(native::md5_state& state, std::uint8_t* stored, std::size_t n, const Format& format) {
    const std::uint8_t* key = format.isEncrypted ? scrambledDigestKey() : archiveKeyB();
    native::xor_buffer(stored, key, std::int32_t(n), archiveKeyLength);
    native::md5_append(&state, stored, std::int32_t(n));
}

bool digestDiffers(native::md5_state& state, const File& f) {
    std::uint8_t digest[16];
    native::md5_finish(&state, digest);
    return md5::md5Differs(md5::md5Read(digest), f.f_hash);
}

std::string corruptedLine(const File& f) { return "data corrupted: " + f.f_name; }

}  // namespace

ScanResult scanArchiveStream(std::uint64_t size, const ArchiveReader& readNext) {
    if (size == 0) return ScanFailure{damaged + "empty archive"};
    // Offsets are signed 32-bit in the index.
    if (size > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return ScanFailure{damaged + "archive larger than 2 GiB"};

    std::vector<File> index;
    std::uint8_t header[headerSize];
    std::vector<std::uint8_t> chunk(scanChunk);
    std::uint64_t pos = 0;
    for (;;) {
        const std::string at = " at offset " + std::to_string(pos);
        if (size - pos < headerSize) return ScanFailure{damaged + "truncated entry header" + at};
        if (auto failure = readNext(header, headerSize)) return ScanFailure{*failure};
        const std::uint32_t nameLength = readWord(header);
        if (nameLength > maxNameLength)
            return ScanFailure{damaged + "name length " + std::to_string(nameLength) + " above 60" + at};
        File f = headerRead(header);
        if (f.f_len < 0) return ScanFailure{damaged + "negative data length in entry " + f.f_name + at};
        const std::uint64_t dataStart = pos + headerSize;
        if (std::uint64_t(f.f_len) > size - dataStart)
            return ScanFailure{damaged + "data of entry " + f.f_name + " runs past the end" + at};

        native::md5_state state;
        native::md5_init(&state);
        for (std::size_t left = std::size_t(f.f_len); left > 0;) {
            const std::size_t n = std::min(left, scanChunk);
            if (auto failure = readNext(chunk.data(), n)) return ScanFailure{*failure};
            appendKeyed(state, chunk.data(), n, f.f_format);
            left -= n;
        }
        if (digestDiffers(state, f)) return ScanFailure{corruptedLine(f)};

        f.f_offset = std::int32_t(dataStart);
        index.push_back(std::move(f));
        pos = dataStart + std::uint64_t(index.back().f_len);
        if (pos >= size) return index;
    }
}

ScanResult scanArchive(const std::uint8_t* buffer, std::size_t size) {
    std::size_t at = 0;
    return scanArchiveStream(size, [&](std::uint8_t* into, std::size_t n) -> std::optional<std::string> {
        std::memcpy(into, buffer + at, n);
        at += n;
        return std::nullopt;
    });
}

// ---- the index and entry reads

util::Cell<std::vector<File>>& archiveIndexVar() {
    static util::Cell<std::vector<File>> cell;
    return cell;
}

std::string notFoundLine(const std::string& name) { return "fatal error: file not found: " + name; }

void fatalFileNotFound(const std::string& name) { util::fatal(notFoundLine(name)); }

namespace {

// The archive file that was verified, open for the whole run; null until one is.
util::Cell<std::shared_ptr<const native::InputFile>>& verifiedArchive() {
    static util::Cell<std::shared_ptr<const native::InputFile>> cell{nullptr};
    return cell;
}

}  // namespace

std::optional<std::string> loadArchive(const std::string& path) {
    auto in = std::make_shared<native::InputFile>();
    std::uint64_t size = 0;
    if (!in->open(path) || !in->size(size)) return notFoundLine(path);
    // Read and digested a chunk at a time: the archive is never held whole.
    ScanResult result = scanArchiveStream(size, [&](std::uint8_t* into, std::size_t n) -> std::optional<std::string> {
        const std::int64_t got = in->readUpTo(into, n);
        if (got < 0) return notFoundLine(path);
        if (std::uint64_t(got) != n) return damaged + "short read of " + path;
        return std::nullopt;
    });
    if (auto* failure = std::get_if<ScanFailure>(&result)) return failure->line;
    // The file before the index, so whoever finds an entry finds the file too.
    verifiedArchive().write(std::move(in));
    archiveIndexVar().write(std::move(std::get<std::vector<File>>(result)));
    return std::nullopt;
}

void openArchive() {
    demo_path::initDemoPath();
    if (auto failure = loadArchive(archivePath())) util::fatal(*failure);
    std::cout << "oke" << std::endl;
}

std::vector<File> getArchiveIndex() { return archiveIndexVar().read(); }

std::optional<File> findPacked(const std::string& name) {
    // Looked up under the cell's lock, so the index is not copied per call.
    std::optional<File> found;
    archiveIndexVar().modify([&](std::vector<File>& index) {
        for (const File& f : index)
            if (f.f_name == name) {
                found = f;
                return;
            }
    });
    return found;
}

File lookupPacked(const std::string& name) {
    std::optional<File> found = findPacked(name);
    if (!found) fatalFileNotFound(name);
    return *found;
}

PackedRead tryReadPackedFile(const std::string& name) {
    const std::optional<File> f = findPacked(name);
    if (!f) return ReadFailure{notFoundLine(name)};
    // Read where it was verified: the name may by now lead to another file.
    const std::shared_ptr<const native::InputFile> in = verifiedArchive().read();
    if (!in) return ReadFailure{notFoundLine(name)};
    std::vector<std::uint8_t> data(std::size_t(f->f_len));
    const std::int64_t got = in->readUpToAt(std::uint64_t(f->f_offset), data.data(), data.size());
    if (got < 0) return ReadFailure{notFoundLine(name)};
    if (std::uint64_t(got) != data.size()) return ReadFailure{damaged + "short read of " + name};
    // Checked again as read: the verified file may have been written over in
    // place since start-up, and only these very bytes are handed out.
    native::md5_state state;
    native::md5_init(&state);
    appendKeyed(state, data.data(), data.size(), f->f_format);
    if (digestDiffers(state, *f)) return ReadFailure{corruptedLine(*f)};
    // Plain XOR digest key, or stored XOR both keys: the digest key off again
    // leaves the plain bytes either way.
    native::xor_buffer(data.data(), archiveKeyB(), f->f_len, archiveKeyLength);
    if (f->f_format.isCompressed) return ReadFailure{"compression not supported yet"};
    return data;
}

std::vector<std::uint8_t> readPackedFile(const std::string& name) {
    PackedRead read = tryReadPackedFile(name);
    if (auto* failure = std::get_if<ReadFailure>(&read)) util::fatal(failure->line);
    return std::move(std::get<std::vector<std::uint8_t>>(read));
}

std::string readPackedBytes(const std::string& name) {
    const std::vector<std::uint8_t> data = readPackedFile(name);
    return std::string(data.begin(), data.end());
}

}  // namespace files::packed
