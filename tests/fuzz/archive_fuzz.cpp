// libFuzzer target for the archive scan: arbitrary bytes in, and the scan must
// neither read outside them, nor loop, nor leave them changed, and every index
// entry it accepts must lie inside the buffer.
//
// The first input byte picks a mode. In mode 1 the digests of the entries that
// parse are first rewritten to the right values, so the fuzzer gets past the
// first entry's digest check and explores the headers after it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <variant>
#include <vector>

#include "files/md5.h"
#include "files/packed.h"

namespace fp = files::packed;

namespace {

std::uint32_t word(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void fixDigests(std::vector<std::uint8_t>& a) {
    std::size_t pos = 0;
    while (a.size() - pos >= fp::headerSize) {
        std::uint8_t* h = a.data() + pos;
        const std::int32_t len = std::int32_t(word(h + 84));
        if (word(h) > fp::maxNameLength || len < 0 || std::size_t(len) > a.size() - pos - fp::headerSize) return;
        std::uint8_t* data = h + fp::headerSize;
        const bool scrambled = (word(h + 80) & 1u) != 0;
        if (scrambled) files::md5::xorBuffer(data, fp::archiveKeyA(), len, fp::archiveKeyLength);
        files::md5::md5Write(h + 64, files::md5::keyedHash(data, fp::archiveKeyB(), len, fp::archiveKeyLength));
        if (scrambled) files::md5::xorBuffer(data, fp::archiveKeyA(), len, fp::archiveKeyLength);
        pos += fp::headerSize + std::size_t(len);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // An exact-size heap copy, so AddressSanitizer catches any read past its end.
    std::vector<std::uint8_t> archive(data + 1, data + size);
    if (data[0] & 1) fixDigests(archive);
    const std::vector<std::uint8_t> before = archive;

    fp::ScanResult result = fp::scanArchive(archive.data(), archive.size());

    if (archive != before) std::abort();  // the scan must restore what it descrambled
    if (const auto* index = std::get_if<std::vector<fp::File>>(&result)) {
        if (index->empty()) std::abort();
        std::size_t expected = fp::headerSize;
        for (const fp::File& f : *index) {
            if (f.f_len < 0 || std::size_t(f.f_offset) != expected) std::abort();
            if (std::size_t(f.f_offset) + std::size_t(f.f_len) > archive.size()) std::abort();
            expected = std::size_t(f.f_offset) + std::size_t(f.f_len) + fp::headerSize;
        }
        // Accepted archives end exactly at the last entry's end.
        if (expected - fp::headerSize != archive.size()) std::abort();
    }
    return 0;
}
