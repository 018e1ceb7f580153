/*
 * Wraps the native MD5 and XOR routines in the archive's four-word digest value. Native code
 * produces 16 raw bytes, which md5Read turns into words in host byte order; md5Write and the At
 * and Off forms store them back at any alignment. keyedHash hashes a key-XOR-ed buffer by
 * scrambling and restoring it in place, one stretch at a time.
 */
#include "files/md5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/native/md5.h"

namespace files::md5 {

namespace {
const std::uint8_t* bytes(const void* p) { return static_cast<const std::uint8_t*>(p); }
std::uint8_t* bytes(void* p) { return static_cast<std::uint8_t*>(p); }
}  // namespace

MD5 md5OfBuffer(const void* data, std::int32_t length) {
    std::uint8_t digest[16];
    native::md5_buffer(bytes(data), digest, length);
    return md5Read(digest);
}

MD5 keyedHash(void* data, const void* key, std::int32_t length, std::int32_t keyLength) {
    // Scramble, digest and restore one cache-sized stretch at a time rather than
    // the whole buffer three times over; a stretch is a whole number of key
    // lengths, so every stretch starts at key byte 0 like the whole would.
    std::uint8_t* p = bytes(data);
    // Example: keyLength 1000 gives 65 keys, a 65000-byte stretch; a key over 65536 bytes gives
    // one key length per stretch; no key makes the whole buffer one stretch, which xor_buffer then
    // leaves unscrambled.
    const std::int32_t stretch = keyLength > 0 ? std::max<std::int32_t>(1, 65536 / keyLength) * keyLength : length;
    native::md5_state state;
    native::md5_init(&state);
    // done is 64-bit, so adding stretch to it near the 32-bit limit cannot wrap.
    for (std::int64_t done = 0; done < length; done += stretch) {
        const std::int32_t n = std::int32_t(std::min<std::int64_t>(stretch, length - done));
        native::xor_buffer(p + done, bytes(key), n, keyLength);
        native::md5_append(&state, p + done, n);
        // XOR-ing with the same key again undoes the first pass, so the caller's bytes are
        // restored before the next stretch.
        native::xor_buffer(p + done, bytes(key), n, keyLength);
    }
    std::uint8_t digest[16];
    native::md5_finish(&state, digest);
    return md5Read(digest);
}

std::string md5Show(const MD5& d) {
    // Four eight-digit words, three colons and the terminator fill exactly 36 bytes.
    char text[36];
    std::snprintf(text, sizeof text, "%08x:%08x:%08x:%08x", unsigned(d.w0), unsigned(d.w1), unsigned(d.w2),
                  unsigned(d.w3));
    return text;
}

bool md5Equal(const MD5& a, const MD5& b) { return a.w0 == b.w0 && a.w1 == b.w1 && a.w2 == b.w2 && a.w3 == b.w3; }
bool md5Differs(const MD5& a, const MD5& b) { return !md5Equal(a, b); }

MD5 md5Read(const void* address) {
    std::uint32_t w[4];
    std::memcpy(w, address, sizeof w);
    return MD5{w[0], w[1], w[2], w[3]};
}

void md5Write(void* address, const MD5& d) {
    const std::uint32_t w[4] = {d.w0, d.w1, d.w2, d.w3};
    std::memcpy(address, w, sizeof w);
}

// Example: i = 3 reads the digest that starts at byte 48.
MD5 md5ReadAt(const void* address, std::size_t i) { return md5Read(bytes(address) + i * md5RawSize); }
void md5WriteAt(void* address, std::size_t i, const MD5& d) { md5Write(bytes(address) + i * md5RawSize, d); }
MD5 md5ReadOff(const void* address, std::size_t offset) { return md5Read(bytes(address) + offset); }
void md5WriteOff(void* address, std::size_t offset, const MD5& d) { md5Write(bytes(address) + offset, d); }

void xorBuffer(void* buffer, const void* key, std::int32_t length, std::int32_t keyLength) {
    native::xor_buffer(bytes(buffer), bytes(key), length, keyLength);
}

}  // namespace files::md5
