// Small image files in formats other than JPEG and PNG, made byte by byte:
// well-formed ones a general-purpose decoder would accept, and broken ones
// that crash or hang such a decoder.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport::foreign {

inline std::string be16(unsigned v) { return {char(v >> 8), char(v & 0xff)}; }
inline std::string be32(unsigned v) { return be16(v >> 16) + be16(v & 0xffff); }
inline std::string le16(unsigned v) { return {char(v & 0xff), char(v >> 8)}; }
inline std::string le32(unsigned v) { return le16(v & 0xffff) + le16(v >> 16); }

// Softimage PIC: magic, 84 bytes of comment, "PICT", size, 8 bytes of ratio
// and fields, then the channel packets (chained, bits, kind, channels).
inline std::string picHeader(unsigned w, unsigned h) {
    return std::string("\x53\x80\xf6\x34", 4) + std::string(84, '\0') + "PICT" + be16(w) + be16(h) +
           std::string(8, '\0');
}

// 108 bytes: a 7-bit packet, refused before the file's channel count is known.
inline std::string picSevenBitPacket() { return picHeader(16, 16) + std::string("\x00\x07\x00\x80", 4); }

// 124 bytes: one uncompressed red packet for 16 x 16 pixels, and only 16 of them.
inline std::string picCutShort() {
    return picHeader(16, 16) + std::string("\x00\x08\x00\x80", 4) + std::string(16, '\x7f');
}

// 300 bytes of Radiance HDR: a run-length scanline whose counts are all zero.
inline std::string hdrZeroRuns() {
    std::string f = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n" + std::string("\x02\x02\x00\x08", 4);
    return f + std::string(300 - f.size(), '\0');
}

// One pixel each, well formed.
inline std::string gif() {
    return std::string("GIF89a", 6) + le16(1) + le16(1) + std::string("\x80\x00\x00", 3) +
           std::string("\xff\xff\xff\x00\x00\x00", 6) + "," + le32(0) + le16(1) + le16(1) + std::string(1, '\0') +
           std::string("\x02\x02\x44\x01\x00;", 6);
}
inline std::string bmp() {
    return "BM" + le32(58) + le32(0) + le32(54) + le32(40) + le32(1) + le32(1) + le16(1) + le16(24) + le32(0) +
           le32(4) + le32(2835) + le32(2835) + le32(0) + le32(0) + std::string("\x10\x20\x30\x00", 4);
}
inline std::string tga() {
    return std::string("\x00\x00\x02", 3) + std::string(9, '\0') + le16(1) + le16(1) + std::string("\x18\x00", 2) +
           std::string("\x10\x20\x30", 3);
}
inline std::string psd() {
    return "8BPS" + be16(1) + std::string(6, '\0') + be16(3) + be32(1) + be32(1) + be16(8) + be16(3) + be32(0) +
           be32(0) + be32(0) + be16(0) + std::string("\x10\x20\x30", 3);
}
inline std::string pnm() { return std::string("P6\n1 1\n255\n\x10\x20\x30", 14); }
inline std::string pic() { return picHeader(1, 1) + std::string("\x00\x08\x00\xe0\x10\x20\x30", 7); }
inline std::string hdr() {
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n" + std::string("\x80\x80\x80\x81", 4);
}

// Every one of them, by what it is.
inline std::vector<std::pair<std::string, std::string>> all() {
    return {{"PIC with a 7-bit packet", picSevenBitPacket()},
            {"PIC cut short", picCutShort()},
            {"HDR of zero-length runs", hdrZeroRuns()},
            {"GIF", gif()},
            {"BMP", bmp()},
            {"TGA", tga()},
            {"PSD", psd()},
            {"PNM", pnm()},
            {"PIC", pic()},
            {"HDR", hdr()}};
}

}  // namespace testsupport::foreign
