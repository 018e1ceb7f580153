// The low-level digest and XOR routines: RFC 1321 MD5 over raw memory, fed in
// one go or incrementally, and XOR of a buffer with a repeating key.
// They keep no state between calls; the MD5 working state belongs to the caller.
#pragma once

#include <cstdint>

namespace files::native {

struct md5_state {
    std::uint32_t count[2];  // message length in bits, low word first
    std::uint32_t abcd[4];   // chaining words A, B, C, D
    std::uint8_t buf[64];    // a partial input block
};

void md5_init(md5_state* state);
// Does nothing for a length of 0 or below.
void md5_append(md5_state* state, const std::uint8_t* data, std::int32_t length);
void md5_finish(md5_state* state, std::uint8_t digest[16]);
// The block transform over one 64-byte block, which may lie at any address.
void md5_process(md5_state* state, const std::uint8_t* block);

// digest := MD5 of the first length bytes of data (the empty message for length <= 0).
void md5_buffer(const std::uint8_t* data, std::uint8_t digest[16], std::int32_t length);

// buffer[i] ^= key[i mod keyLength] for i in 0..length-1; the key restarts at
// byte 0 on every call. Nothing for length <= 0.
void xor_buffer(std::uint8_t* buffer, const std::uint8_t* key, std::int32_t length, std::int32_t keyLength);

}  // namespace files::native
