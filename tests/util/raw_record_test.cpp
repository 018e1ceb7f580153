/*
 * Tests util::raw_record, which reads and writes std::tuple and std::pair records as packed bytes.
 * Fields follow one another with no padding, so a record's size is the sum of its field sizes and
 * its reported alignment is that of its smallest field. The At forms index by whole records and
 * the Off forms by byte offset, and every copy goes through bytes, so any address works.
 */
#include "util/raw_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

using namespace util::raw_record;

namespace {
using F4 = std::tuple<float, float, float, float>;
using B4 = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t>;
using B3 = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>;
using BF = std::pair<std::uint8_t, float>;
using Mixed = std::tuple<std::uint16_t, std::uint8_t, std::int32_t>;
}  // namespace

TEST(RawRecord, SizeIsTheSumAndAlignmentTheSmallestField) {
    EXPECT_EQ(rawSize<F4>(), 16u);
    EXPECT_EQ(rawAlignment<F4>(), 4u);
    EXPECT_EQ(rawSize<B4>(), 4u);
    EXPECT_EQ(rawAlignment<B4>(), 1u);
    EXPECT_EQ(rawSize<B3>(), 3u);
    EXPECT_EQ(rawAlignment<B3>(), 1u);
    EXPECT_EQ(rawSize<BF>(), 5u);
    EXPECT_EQ(rawAlignment<BF>(), 1u);
    // Here 2 + 1 + 4 = 7 bytes, and the one-byte field pulls the alignment down to 1.
    EXPECT_EQ(rawSize<Mixed>(), 7u);
    EXPECT_EQ(rawAlignment<Mixed>(), 1u);
    EXPECT_EQ((rawAlignment<std::pair<std::uint16_t, std::int32_t>>()), 2u);
}

TEST(RawRecord, FieldsLieBackToBackWithoutPadding) {
    std::array<unsigned char, 16> mem{};
    const float f[4] = {1.5f, -2.0f, 3.25f, 1e-3f};
    std::memcpy(mem.data(), f, sizeof f);
    EXPECT_EQ((rawReadQuad<float, float, float, float>(mem.data())), F4(1.5f, -2.0f, 3.25f, 1e-3f));

    // The float of a byte-and-float pair lies at byte 1, not 4.
    std::array<unsigned char, 8> pair{};
    rawWrite(pair.data(), BF(7, 0.75f));
    float at1;
    std::memcpy(&at1, pair.data() + 1, 4);
    EXPECT_EQ(pair[0], 7);
    EXPECT_EQ(at1, 0.75f);
    // Byte 5 lies just past the 5-byte record and keeps its zero, so the write touches only bytes
    // 0 to 4.
    EXPECT_EQ(pair[5], 0);
    EXPECT_EQ(rawRead<BF>(pair.data()), BF(7, 0.75f));
}

TEST(RawRecord, ArraysStepByTheRecordSizeAtAnyAddress) {
    std::array<unsigned char, 32> mem{};
    for (std::size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<unsigned char>(i);
    // Element 2 of 3-byte records starts at byte 2 * 3 = 6, and each byte of mem holds its own
    // index.
    EXPECT_EQ(rawReadAt<B3>(mem.data(), 2), B3(6, 7, 8));
    EXPECT_EQ(rawReadAt<B4>(mem.data(), 3), B4(12, 13, 14, 15));
    // The Off form takes a byte offset, so 5 reads bytes 5, 6 and 7.
    EXPECT_EQ(rawReadOff<B3>(mem.data(), 5), B3(5, 6, 7));

    // Unaligned float quadruples round-trip (byte copies, no unaligned loads).
    const F4 q(0.1f, 0.2f, -0.3f, 4e9f);
    rawWriteOff(mem.data(), 1, q);
    EXPECT_EQ(rawReadOff<F4>(mem.data(), 1), q);
    EXPECT_EQ(mem[0], 0);
    EXPECT_EQ(mem[17], 17);
}

TEST(RawRecord, WritingOneElementLeavesItsNeighboursAlone) {
    std::array<unsigned char, 15> mem;
    mem.fill(0xAA);
    // Element 1 of 7-byte records covers bytes 7 to 13, and the 0xAA bytes on both sides must
    // stay.
    rawWriteAt(mem.data(), 1, Mixed(0x1234, 0x56, -2));
    for (int i = 0; i < 7; ++i) EXPECT_EQ(mem[i], 0xAA) << i;
    EXPECT_EQ(mem[14], 0xAA);
    EXPECT_EQ(rawReadAt<Mixed>(mem.data(), 1), Mixed(0x1234, 0x56, -2));
    std::uint16_t first;
    std::memcpy(&first, mem.data() + 7, 2);
    EXPECT_EQ(first, 0x1234);
    EXPECT_EQ(mem[9], 0x56);
}
