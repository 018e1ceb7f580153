// The archive's digest value: the MD5 of a buffer as four little-endian words,
// its text and 16-byte raw forms, and the keyed hash that every archive entry
// header stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace files::md5 {

// Word i holds digest bytes 4i..4i+3 of RFC 1321's output read little-endian.
struct MD5 {
    std::uint32_t w0 = 0, w1 = 0, w2 = 0, w3 = 0;
};

constexpr std::size_t md5RawSize = 16;
constexpr std::size_t md5RawAlignment = 4;

MD5 md5OfBuffer(const void* data, std::int32_t length);

// MD5 of data[i] ^ key[i mod keyLength]. The data is XOR-ed in place and
// restored before the call returns, so nothing else may touch it meanwhile.
MD5 keyedHash(void* data, const void* key, std::int32_t length, std::int32_t keyLength);

// "%08x:%08x:%08x:%08x" of w0..w3.
std::string md5Show(const MD5& d);

bool md5Equal(const MD5& a, const MD5& b);
bool md5Differs(const MD5& a, const MD5& b);

// The 16-byte raw form: w0..w3 at offsets 0, 4, 8, 12 in host byte order.
MD5 md5Read(const void* address);
void md5Write(void* address, const MD5& d);
// Digest number i of an array of digests.
MD5 md5ReadAt(const void* address, std::size_t i);
void md5WriteAt(void* address, std::size_t i, const MD5& d);
// At address plus a byte count.
MD5 md5ReadOff(const void* address, std::size_t offset);
void md5WriteOff(void* address, std::size_t offset, const MD5& d);

// xor_buffer with the four values unchanged.
void xorBuffer(void* buffer, const void* key, std::int32_t length, std::int32_t keyLength);

}  // namespace files::md5
