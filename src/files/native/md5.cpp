/*
 * Computes MD5 as RFC 1321 defines it, and XORs buffers with a repeating key. md5_init sets up a
 * caller-owned md5_state, md5_append feeds bytes through a 64-byte carry buffer into
 * transformBlocks, and md5_finish pads the message, appends the bit count and emits the digest;
 * md5_buffer chains all three. xor_buffer cuts the buffer into key-length runs, which xorRun XORs
 * sixteen bytes at a time.
 */
#include "files/native/md5.h"

#include <cstring>

namespace files::native {

namespace {

// The lowest-addressed byte of the word 1 is 1 only when the host stores the low byte first.
bool hostIsLittleEndian() {
    const std::uint32_t one = 1;
    std::uint8_t first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// The message words are little-endian whatever the host's order. On a
// little-endian host a word is loaded straight from the caller's memory
// (memcpy makes that legal at any alignment); elsewhere it is assembled.
inline std::uint32_t loadLE(const std::uint8_t* p, bool little) {
    if (little) {
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    }
    // Byte 0 is the least significant byte, whatever the host order.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Every rotation used below is between 4 and 23, so neither shift reaches 32.
inline std::uint32_t rotl(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// Equivalent forms of the round functions that need fewer operations.
#define MD5_F(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define MD5_H(b, c, d) ((b) ^ ((c) ^ (d)))
#define MD5_I(b, c, d) ((c) ^ ((b) | ~(d)))
// Adds the round function of the other three words, message word k and constant t to a, rotates
// the result, then adds b; callers rotate the roles of a, b, c and d between steps.
#define MD5_STEP(f, a, b, c, d, k, t, s) \
    a += f(b, c, d) + x[k] + t;          \
    a = rotl(a, s) + b
// G as the sum of its two disjoint halves: the half without b, the newest
// word, is added while b is still being computed.
#define MD5_STEP_G(a, b, c, d, k, t, s)          \
    a += (c & ~d) + x[k] + t;                    \
    a += b & d;                                  \
    a = rotl(a, s) + b

// Runs the block transform over count consecutive 64-byte blocks.
void transformBlocks(std::uint32_t abcd[4], const std::uint8_t* data, std::size_t count) {
    const bool little = hostIsLittleEndian();
    std::uint32_t a = abcd[0], b = abcd[1], c = abcd[2], d = abcd[3];
    for (; count > 0; --count, data += 64) {
        std::uint32_t x[16];
        for (int i = 0; i < 16; ++i) x[i] = loadLE(data + 4 * i, little);
        const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

        // Round 1 takes the message words in order, 0 to 15.
        MD5_STEP(MD5_F, a, b, c, d, 0, 0xd76aa478u, 7);
        MD5_STEP(MD5_F, d, a, b, c, 1, 0xe8c7b756u, 12);
        MD5_STEP(MD5_F, c, d, a, b, 2, 0x242070dbu, 17);
        MD5_STEP(MD5_F, b, c, d, a, 3, 0xc1bdceeeu, 22);
        MD5_STEP(MD5_F, a, b, c, d, 4, 0xf57c0fafu, 7);
        MD5_STEP(MD5_F, d, a, b, c, 5, 0x4787c62au, 12);
        MD5_STEP(MD5_F, c, d, a, b, 6, 0xa8304613u, 17);
        MD5_STEP(MD5_F, b, c, d, a, 7, 0xfd469501u, 22);
        MD5_STEP(MD5_F, a, b, c, d, 8, 0x698098d8u, 7);
        MD5_STEP(MD5_F, d, a, b, c, 9, 0x8b44f7afu, 12);
        MD5_STEP(MD5_F, c, d, a, b, 10, 0xffff5bb1u, 17);
        MD5_STEP(MD5_F, b, c, d, a, 11, 0x895cd7beu, 22);
        MD5_STEP(MD5_F, a, b, c, d, 12, 0x6b901122u, 7);
        MD5_STEP(MD5_F, d, a, b, c, 13, 0xfd987193u, 12);
        MD5_STEP(MD5_F, c, d, a, b, 14, 0xa679438eu, 17);
        MD5_STEP(MD5_F, b, c, d, a, 15, 0x49b40821u, 22);

        // Round 2 takes word (1 + 5i) mod 16 at step i: 1, 6, 11, 0, and so on.
        MD5_STEP_G(a, b, c, d, 1, 0xf61e2562u, 5);
        MD5_STEP_G(d, a, b, c, 6, 0xc040b340u, 9);
        MD5_STEP_G(c, d, a, b, 11, 0x265e5a51u, 14);
        MD5_STEP_G(b, c, d, a, 0, 0xe9b6c7aau, 20);
        MD5_STEP_G(a, b, c, d, 5, 0xd62f105du, 5);
        MD5_STEP_G(d, a, b, c, 10, 0x02441453u, 9);
        MD5_STEP_G(c, d, a, b, 15, 0xd8a1e681u, 14);
        MD5_STEP_G(b, c, d, a, 4, 0xe7d3fbc8u, 20);
        MD5_STEP_G(a, b, c, d, 9, 0x21e1cde6u, 5);
        MD5_STEP_G(d, a, b, c, 14, 0xc33707d6u, 9);
        MD5_STEP_G(c, d, a, b, 3, 0xf4d50d87u, 14);
        MD5_STEP_G(b, c, d, a, 8, 0x455a14edu, 20);
        MD5_STEP_G(a, b, c, d, 13, 0xa9e3e905u, 5);
        MD5_STEP_G(d, a, b, c, 2, 0xfcefa3f8u, 9);
        MD5_STEP_G(c, d, a, b, 7, 0x676f02d9u, 14);
        MD5_STEP_G(b, c, d, a, 12, 0x8d2a4c8au, 20);

        // Round 3 takes word (5 + 3i) mod 16: 5, 8, 11, 14, 1, and so on.
        MD5_STEP(MD5_H, a, b, c, d, 5, 0xfffa3942u, 4);
        MD5_STEP(MD5_H, d, a, b, c, 8, 0x8771f681u, 11);
        MD5_STEP(MD5_H, c, d, a, b, 11, 0x6d9d6122u, 16);
        MD5_STEP(MD5_H, b, c, d, a, 14, 0xfde5380cu, 23);
        MD5_STEP(MD5_H, a, b, c, d, 1, 0xa4beea44u, 4);
        MD5_STEP(MD5_H, d, a, b, c, 4, 0x4bdecfa9u, 11);
        MD5_STEP(MD5_H, c, d, a, b, 7, 0xf6bb4b60u, 16);
        MD5_STEP(MD5_H, b, c, d, a, 10, 0xbebfbc70u, 23);
        MD5_STEP(MD5_H, a, b, c, d, 13, 0x289b7ec6u, 4);
        MD5_STEP(MD5_H, d, a, b, c, 0, 0xeaa127fau, 11);
        MD5_STEP(MD5_H, c, d, a, b, 3, 0xd4ef3085u, 16);
        MD5_STEP(MD5_H, b, c, d, a, 6, 0x04881d05u, 23);
        MD5_STEP(MD5_H, a, b, c, d, 9, 0xd9d4d039u, 4);
        MD5_STEP(MD5_H, d, a, b, c, 12, 0xe6db99e5u, 11);
        MD5_STEP(MD5_H, c, d, a, b, 15, 0x1fa27cf8u, 16);
        MD5_STEP(MD5_H, b, c, d, a, 2, 0xc4ac5665u, 23);

        // Round 4 takes word 7i mod 16: 0, 7, 14, 5, and so on.
        MD5_STEP(MD5_I, a, b, c, d, 0, 0xf4292244u, 6);
        MD5_STEP(MD5_I, d, a, b, c, 7, 0x432aff97u, 10);
        MD5_STEP(MD5_I, c, d, a, b, 14, 0xab9423a7u, 15);
        MD5_STEP(MD5_I, b, c, d, a, 5, 0xfc93a039u, 21);
        MD5_STEP(MD5_I, a, b, c, d, 12, 0x655b59c3u, 6);
        MD5_STEP(MD5_I, d, a, b, c, 3, 0x8f0ccc92u, 10);
        MD5_STEP(MD5_I, c, d, a, b, 10, 0xffeff47du, 15);
        MD5_STEP(MD5_I, b, c, d, a, 1, 0x85845dd1u, 21);
        MD5_STEP(MD5_I, a, b, c, d, 8, 0x6fa87e4fu, 6);
        MD5_STEP(MD5_I, d, a, b, c, 15, 0xfe2ce6e0u, 10);
        MD5_STEP(MD5_I, c, d, a, b, 6, 0xa3014314u, 15);
        MD5_STEP(MD5_I, b, c, d, a, 13, 0x4e0811a1u, 21);
        MD5_STEP(MD5_I, a, b, c, d, 4, 0xf7537e82u, 6);
        MD5_STEP(MD5_I, d, a, b, c, 11, 0xbd3af235u, 10);
        MD5_STEP(MD5_I, c, d, a, b, 2, 0x2ad7d2bbu, 15);
        MD5_STEP(MD5_I, b, c, d, a, 9, 0xeb86d391u, 21);

        // Adding the block's starting words back in is what chains one block to the next.
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    // Written back once, after the last block; a count of 0 leaves abcd unchanged.
    abcd[0] = a;
    abcd[1] = b;
    abcd[2] = c;
    abcd[3] = d;
}

#undef MD5_F
#undef MD5_H
#undef MD5_I
#undef MD5_STEP
#undef MD5_STEP_G

}  // namespace

void md5_init(md5_state* state) {
    state->count[0] = state->count[1] = 0;
    state->abcd[0] = 0x67452301u;
    state->abcd[1] = 0xefcdab89u;
    state->abcd[2] = 0x98badcfeu;
    state->abcd[3] = 0x10325476u;
}

void md5_process(md5_state* state, const std::uint8_t* block) { transformBlocks(state->abcd, block, 1); }

void md5_append(md5_state* state, const std::uint8_t* data, std::int32_t length) {
    if (length <= 0) return;
    std::uint32_t left = std::uint32_t(length);
    // Bytes already waiting in buf, read from the bit count before it grows: 100 bytes so far
    // means 800 bits, and 36 of those bytes are waiting.
    const std::uint32_t have = (state->count[0] >> 3) & 63;
    // The shift drops the top three bits of left, which the next line adds to the high word.
    const std::uint32_t bits = left << 3;

    state->count[1] += left >> 29;
    state->count[0] += bits;
    // An unsigned sum smaller than what was added means the low word wrapped: 0xFFFFFFF8 plus 16
    // bits leaves 8, so the high word gains one.
    if (state->count[0] < bits) state->count[1]++;

    if (have != 0) {
        // Copies only enough to fill the block: with 60 bytes waiting and 10 new, 4 are copied,
        // the block is processed and 6 remain.
        const std::uint32_t copy = have + left > 64 ? 64 - have : left;
        std::memcpy(state->buf + have, data, copy);
        if (have + copy < 64) return;
        data += copy;
        left -= copy;
        md5_process(state, state->buf);
    }
    // Whole blocks are hashed straight from the caller's memory; none is copied into buf.
    transformBlocks(state->abcd, data, left / 64);
    data += left & ~63u;
    left &= 63;
    if (left) std::memcpy(state->buf, data, left);
}

void md5_finish(md5_state* state, std::uint8_t digest[16]) {
    std::uint8_t length[8];
    // The bit count as eight bytes, low byte first, taken before the padding changes it.
    for (int i = 0; i < 8; ++i) length[i] = std::uint8_t(state->count[i >> 2] >> ((i & 3) * 8));
    static const std::uint8_t pad[64] = {0x80};
    const std::uint32_t have = (state->count[0] >> 3) & 63;
    // One 0x80 byte followed by zeros, until 56 bytes of the block are used: 0 waiting pads 56, 55
    // pads 1, and 56 pads 64, because 55 - 56 wraps to 63 after the mask.
    md5_append(state, pad, std::int32_t(((55 - have) & 63) + 1));
    md5_append(state, length, 8);
    for (int i = 0; i < 16; ++i) digest[i] = std::uint8_t(state->abcd[i >> 2] >> ((i & 3) * 8));
}

void md5_buffer(const std::uint8_t* data, std::uint8_t digest[16], std::int32_t length) {
    md5_state state;
    md5_init(&state);
    md5_append(&state, data, length);
    md5_finish(&state, digest);
}

namespace {

// Sixteen bytes per step (GCC/Clang vector extension; plain code elsewhere
// would do 8). memcpy keeps every access legal at any alignment.
typedef std::uint8_t bytes16 __attribute__((vector_size(16)));

// out and key are declared not to overlap. Example: n = 37 takes two 16-byte steps and then 5
// single bytes.
void xorRun(std::uint8_t* __restrict out, const std::uint8_t* __restrict key, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        bytes16 a, b;
        std::memcpy(&a, out + i, 16);
        std::memcpy(&b, key + i, 16);
        a ^= b;
        std::memcpy(out + i, &a, 16);
    }
    for (; i < n; ++i) out[i] ^= key[i];
}

}  // namespace

void xor_buffer(std::uint8_t* buffer, const std::uint8_t* key, std::int32_t length, std::int32_t keyLength) {
    if (length <= 0 || keyLength <= 0) return;
    const std::size_t n = std::size_t(length), k = std::size_t(keyLength);
    std::size_t pos = 0;
    // Example: length 10 with keyLength 4 XORs bytes 0-3 and 4-7 with the whole key, then bytes
    // 8-9 with key bytes 0-1.
    for (; n - pos >= k; pos += k) xorRun(buffer + pos, key, k);  // whole key-length runs
    xorRun(buffer + pos, key, n - pos);                            // then the rest
}

}  // namespace files::native
