/*
 * Checks the MD5 code against several references: the RFC 1321 suite, lengths around the padding
 * boundary at each start alignment, and piecewise appends compared with a single call. It also
 * covers the four-word MD5 value's text, raw and slot forms, the keyed digest, and the XOR that
 * restarts its key on every call.
 */
#include "files/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "files/native/md5.h"

using namespace files::md5;
namespace native = files::native;

namespace {

// The conventional lowercase hex of RFC 1321's 16 digest bytes.
std::string hexDigest(const void* data, std::int32_t length) {
    // md5_buffer writes the 16 digest bytes in RFC order, so two lowercase hex digits per byte
    // give the familiar form; for example, the empty input gives d41d8cd98f00b204e9800998ecf8427e.
    std::uint8_t d[16];
    native::md5_buffer(static_cast<const std::uint8_t*>(data), d, length);
    std::string out;
    char two[3];
    for (std::uint8_t b : d) {
        // two holds 3 bytes: the two digits plus the terminator that snprintf writes.
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    // Byte i is (7i + 3) mod 256, so the bytes run 3, 10, 17, and so on; bytes that are reordered
    // or misplaced then change the digest.
    for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t(i * 7 + 3);
    return v;
}

}  // namespace

TEST(Md5, Rfc1321TestSuite) {
    const struct {
        std::string message, digest;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    // The million-byte case spans many 64-byte blocks, and substr keeps the failure message short.
    for (const auto& c : suite)
        EXPECT_EQ(hexDigest(c.message.data(), std::int32_t(c.message.size())), c.digest) << c.message.substr(0, 20);
}

TEST(Md5, TextFormIsFourLittleEndianWords) {
    // The text form prints each 32-bit word read little-endian from the RFC bytes, so d4 1d 8c d9
    // is shown as d98c1dd4.
    EXPECT_EQ(md5Show(md5OfBuffer("", 0)), "d98c1dd4:04b2008f:980980e9:7e42f8ec");
    // A negative length digests nothing, which gives the same digest as length 0.
    EXPECT_EQ(md5Show(md5OfBuffer("xyz", -5)), "d98c1dd4:04b2008f:980980e9:7e42f8ec");
    EXPECT_EQ(md5Show(md5OfBuffer("abc", 3)), "98500190:b04fd23c:7d3f96d6:727fe128");
    // Each word is printed as it is, zero-padded to eight hex digits.
    EXPECT_EQ(md5Show(MD5{0, 1, 0xabc, 0xffffffffu}), "00000000:00000001:00000abc:ffffffff");
}

// Lengths around the padding boundary, each at every alignment of its start.
TEST(Md5, PaddingBoundariesAtEveryAlignment) {
    // With 55 bytes, the 0x80 pad byte and the 8-byte length still fit in one 64-byte block;
    // lengths 56 to 63 need a second block, and 64 and 65 fill one block and then start another.
    const std::pair<int, const char*> expected[] = {
        {55, "52c0e574e1198de5fe3f8f11440dcb1b"}, {56, "46c9907fc908ee68b1e7b8e71286a518"},
        {57, "1c805dd236c35cab25fcb1bc73802c51"}, {58, "bca54f0684135200890418305d71acac"},
        {59, "01344f4f53fcb77c6f85b7c808411ee8"}, {60, "88cedcdc923e0dc7346f92cc4cee4179"},
        {61, "0fae1a833824da26a06af17d24b5e783"}, {62, "8eece4c814dc5eb0d6722df349794fe0"},
        {63, "a62f6d59e837867693f042f5b8f5a236"}, {64, "7160b8fb5e9e4023d549c3971fbaeead"},
        {65, "70bd662e7aefbda85a0f7244167b7897"},
    };
    for (const auto& [n, digest] : expected) {
        const std::vector<std::uint8_t> msg = pattern(std::size_t(n));
        for (std::size_t shift = 0; shift < 4; ++shift) {
            // Allocating n + 8 bytes leaves room for shifts of up to 3, so each message is also
            // digested from starts that are not 4-byte aligned.
            std::vector<std::uint8_t> room(std::size_t(n) + 8);
            std::memcpy(room.data() + shift, msg.data(), msg.size());
            EXPECT_EQ(hexDigest(room.data() + shift, n), digest) << "length " << n << " shift " << shift;
        }
    }
}

TEST(Md5, PiecewiseFeedingEqualsOneCall) {
    const std::vector<std::uint8_t> msg = pattern(1000);
    const std::string whole = hexDigest(msg.data(), 1000);
    // The splits include a zero-length piece and a negative one (-3), which must add nothing; 63+1
    // and 55+9 both end exactly on a 64-byte boundary.
    for (const std::vector<int>& pieces : std::vector<std::vector<int>>{
             {1000}, {1, 999}, {63, 1, 64, 872}, {0, 64, -3, 64, 872}, {55, 9, 200, 736}, {7, 7, 7, 979}}) {
        native::md5_state s;
        native::md5_init(&s);
        std::size_t pos = 0;
        for (int p : pieces) {
            native::md5_append(&s, msg.data() + pos, p);
            // Only positive pieces advance pos, matching the expectation that zero and negative
            // appends consume nothing; each split's pieces must then add up to 1000.
            if (p > 0) pos += std::size_t(p);
        }
        ASSERT_EQ(pos, msg.size());
        std::uint8_t d[16];
        native::md5_finish(&s, d);
        std::uint8_t ref[16];
        native::md5_buffer(msg.data(), ref, 1000);
        EXPECT_EQ(0, std::memcmp(d, ref, 16)) << whole;
    }
}

TEST(Md5, KeyedHashDigestsXoredDataAndRestoresIt) {
    std::vector<std::uint8_t> data = pattern(10000);
    const std::vector<std::uint8_t> before = data;
    std::vector<std::uint8_t> key(4096);
    // Key bytes count up from 11 and wrap at 256; a 4096-byte key over 10000 data bytes runs twice
    // in full and then for 1808 more bytes.
    std::iota(key.begin(), key.end(), std::uint8_t(11));

    std::vector<std::uint8_t> xored = data;
    // The reference input is the data XORed with the key, which repeats from index 0.
    for (std::size_t i = 0; i < xored.size(); ++i) xored[i] ^= key[i % key.size()];
    const MD5 keyed = keyedHash(data.data(), key.data(), 10000, 4096);
    EXPECT_TRUE(md5Equal(keyed, md5OfBuffer(xored.data(), 10000)));
    // keyedHash must leave its input as it found it.
    EXPECT_EQ(data, before);

    const std::vector<std::uint8_t> zeros(4096, 0);
    EXPECT_TRUE(md5Equal(keyedHash(data.data(), zeros.data(), 10000, 4096), md5OfBuffer(data.data(), 10000)));
}

TEST(Md5, XorRestartsTheKeyOnEveryCall) {
    const std::uint8_t key[3] = {1, 2, 4};
    std::uint8_t buf[5] = {0, 0, 0, 0, 0};
    // The 3-byte key cycles over 5 bytes, giving 1, 2, 4, 1, 2.
    native::xor_buffer(buf, key, 5, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 5), (std::vector<std::uint8_t>{1, 2, 4, 1, 2}));

    std::uint8_t split[5] = {0, 0, 0, 0, 0};
    // Each call starts again at key[0], so two calls of lengths 2 and 3 give 1, 2 then 1, 2, 4,
    // which differs from one 5-byte call.
    xorBuffer(split, key, 2, 3);
    xorBuffer(split + 2, key, 3, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(split, split + 5), (std::vector<std::uint8_t>{1, 2, 1, 2, 4}));

    // Zero and negative lengths leave the buffer alone, so buf[0] keeps the 1 from the first call.
    native::xor_buffer(buf, key, 0, 3);
    native::xor_buffer(buf, key, -1, 3);
    EXPECT_EQ(buf[0], 1);
}

TEST(Md5, RawFormIsTheRfcByteOrder) {
    const MD5 d = md5OfBuffer("abc", 3);
    // 48 bytes give three 16-byte slots: the digest goes in slot 0 here and in slot 2 (offset 32)
    // below.
    std::uint8_t raw[16 * 3] = {};
    md5Write(raw, d);
    std::string hex;
    for (int i = 0; i < 16; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", raw[i]);
        hex += two;
    }
    // The raw form is the RFC byte order, unlike md5Show's little-endian words.
    EXPECT_EQ(hex, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(md5Equal(md5Read(raw), d));

    // The At forms count 16-byte slots and the Off form counts bytes, so slot 2 and offset 32 name
    // the same place.
    md5WriteAt(raw, 2, d);
    EXPECT_EQ(0, std::memcmp(raw, raw + 32, 16));
    EXPECT_TRUE(md5Equal(md5ReadOff(raw, 32), d));
    EXPECT_TRUE(md5Equal(md5ReadAt(raw, 2), d));
}

TEST(Md5, DigestsDifferingInTheLastWordDiffer) {
    const MD5 a{1, 2, 3, 4}, b{1, 2, 3, 5};
    // Only the last word differs, so equality has to compare all four words, and md5Differs is its
    // negation.
    EXPECT_FALSE(md5Equal(a, b));
    EXPECT_TRUE(md5Differs(a, b));
    EXPECT_FALSE(md5Differs(a, a));
}
