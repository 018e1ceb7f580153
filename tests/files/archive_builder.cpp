/*
 * Builds one archive entry's bytes for tests: a header with the name, the length and a digest of
 * the data keyed with key B, then the data, XORed with key A when flags bit 0 is set.
 */
#include "archive_builder.h"

#include "files/packed.h"

namespace testsupport {

namespace fp = files::packed;

std::string archiveEntry(const std::string& name, const std::string& data, std::uint32_t flags) {
    std::string plain = data;
    fp::File f;
    f.f_name = name;
    f.f_hash = files::md5::keyedHash(plain.data(), fp::archiveKeyB(), std::int32_t(plain.size()), fp::archiveKeyLength);
    f.f_len = std::int32_t(plain.size());
    std::string header(fp::headerSize, '\0');
    fp::headerWrite(header.data(), f);
    // Overwrites the format word that headerWrite put at offset 80, so a test can set any flag
    // bits it likes.
    putWord(header, 80, flags);
    if (flags & 1u) files::md5::xorBuffer(plain.data(), fp::archiveKeyA(), std::int32_t(plain.size()), fp::archiveKeyLength);
    return header + plain;
}

void putWord(std::string& bytes, std::size_t offset, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) bytes[offset + std::size_t(i)] = char(w >> (8 * i));
}

}  // namespace testsupport
