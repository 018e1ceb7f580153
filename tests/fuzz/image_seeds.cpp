// Writes the image fuzzer's first inputs into the folder named by its one
// argument: small JPEGs and PNGs of every kind the decoder has a road for
// (grey to RGBA, 1- to 16-bit samples, palettes, transparency, interlacing,
// sides above 2048 and above the fuzzer's bound), so that mutation starts
// deep inside both formats rather than at their signatures.
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

void append(void* context, void* data, int size) {
    static_cast<Bytes*>(context)->append(static_cast<const char*>(data), std::size_t(size));
}

// A picture that is not flat, so the encoders' filters and runs all show up.
std::vector<unsigned char> picture(int w, int h, int comp) {
    std::vector<unsigned char> px(std::size_t(w) * std::size_t(h) * std::size_t(comp));
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>((i * 37) ^ (i / 7));
    return px;
}

Bytes stbPng(int w, int h, int comp) {
    Bytes out;
    const std::vector<unsigned char> px = picture(w, h, comp);
    stbi_write_png_to_func(append, &out, w, h, comp, px.data(), w * comp);
    return out;
}

Bytes stbJpg(int w, int h, int comp, int quality) {
    Bytes out;
    const std::vector<unsigned char> px = picture(w, h, comp);
    stbi_write_jpg_to_func(append, &out, w, h, comp, px.data(), quality);
    return out;
}

// PNGs of the kinds stb_image_write does not make, put together by hand;
// the deflate stream holds one stored block.
Bytes be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::uint32_t crc32(const Bytes& b) {
    std::uint32_t c = 0xffffffffu;
    for (unsigned char x : b) {
        c ^= x;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

Bytes chunk(const std::string& type, const Bytes& data) {
    return be32(std::uint32_t(data.size())) + type + data + be32(crc32(type + data));
}

Bytes zlibStored(const Bytes& raw) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char x : raw) {
        a = (a + x) % 65521;
        b = (b + a) % 65521;
    }
    const auto n = std::uint16_t(raw.size());
    const auto m = std::uint16_t(~n);
    Bytes out = {char(0x78), char(0x01), char(0x01), char(n & 0xff), char(n >> 8), char(m & 0xff), char(m >> 8)};
    return out + raw + be32((b << 16) | a);
}

struct HandPng {
    int w, h, depth, colour, channels;
    bool interlaced = false;
    Bytes extra = {};  // PLTE, tRNS, ... between the header and the data

    // Samples pattern the picture; each row starts with filter `row % 5`
    // over zero bytes of the previous row, which the decoder undoes anyway.
    Bytes rows(int x0, int y0, int dx, int dy) const {
        Bytes raw;
        const unsigned top = (1u << depth) - 1;
        for (int y = y0, row = 0; y < h; y += dy, ++row) {
            raw += char(x0 == 0 && dx == 1 ? row % 5 : 0);
            unsigned acc = 0;
            int bits = 0;
            for (int x = x0; x < w; x += dx) {
                for (int c = 0; c < channels; ++c) {
                    const unsigned v = unsigned(x * 7 + y * 13 + c * 29) & top;
                    if (depth == 16) {
                        raw += char(v >> 8);
                        raw += char(v & 0xff);
                    } else {
                        acc = (acc << depth) | v;
                        bits += depth;
                        if (bits == 8) raw += char(acc), acc = 0, bits = 0;
                    }
                }
            }
            if (bits > 0) raw += char(acc << (8 - bits));
        }
        return raw;
    }

    Bytes file() const {
        Bytes raw;
        if (!interlaced) {
            raw = rows(0, 0, 1, 1);
        } else {
            static const int pass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
            for (const auto& p : pass)
                if (w > p[0] && h > p[1]) raw += rows(p[0], p[1], p[2], p[3]);
        }
        const Bytes header = be32(std::uint32_t(w)) + be32(std::uint32_t(h)) +
                             Bytes{char(depth), char(colour), 0, 0, char(interlaced ? 1 : 0)};
        return Bytes("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + extra + chunk("IDAT", zlibStored(raw)) +
               chunk("IEND", "");
    }
};

Bytes palette(int entries) {
    Bytes p;
    for (int i = 0; i < entries * 3; ++i) p += char(i * 41);
    return chunk("PLTE", p);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: image_seeds FOLDER\n");
        return 2;
    }
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (int comp = 1; comp <= 4; ++comp) seeds.emplace_back("png-" + std::to_string(comp), stbPng(7, 5, comp));
    for (int quality : {25, 50, 75, 100})
        seeds.emplace_back("jpg-q" + std::to_string(quality), stbJpg(17, 9, 3, quality));
    seeds.emplace_back("png-wide", stbPng(2100, 1, 1));
    seeds.emplace_back("png-beyond", stbPng(1, 4100, 1));
    seeds.emplace_back("jpg-wide", stbJpg(2100, 2, 3, 90));
    seeds.emplace_back("jpg-odd", stbJpg(33, 3, 3, 100));
    seeds.emplace_back("png-palette", HandPng{5, 4, 8, 3, 1, false, palette(256)}.file());
    seeds.emplace_back("png-palette-alpha",
                       HandPng{6, 3, 2, 3, 1, false, palette(4) + chunk("tRNS", Bytes("\x00\x80\xff", 3))}.file());
    seeds.emplace_back("png-grey-1bit", HandPng{9, 3, 1, 0, 1}.file());
    seeds.emplace_back("png-grey-4bit-key", HandPng{5, 5, 4, 0, 1, false, chunk("tRNS", Bytes("\x00\x03", 2))}.file());
    seeds.emplace_back("png-rgba-16bit", HandPng{3, 3, 16, 6, 4}.file());
    seeds.emplace_back("png-rgb-16bit-key",
                       HandPng{4, 2, 16, 2, 3, false, chunk("tRNS", Bytes("\x00\x01\x00\x02\x00\x03", 6))}.file());
    seeds.emplace_back("png-ga-interlaced", HandPng{9, 9, 8, 4, 2, true}.file());
    seeds.emplace_back("png-palette-interlaced", HandPng{11, 6, 4, 3, 1, true, palette(16)}.file());
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
        out << bytes;
        if (!out) {
            std::fprintf(stderr, "image_seeds: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
