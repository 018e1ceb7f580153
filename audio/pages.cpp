#include "pages.h"

#include <ogg/ogg.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace audio {

namespace {

// The largest page: its fixed header, a full segment table, 255 full segments.
constexpr std::size_t kMaxPage = 27 + 255 + 255 * 255;

// The size of the page at page when its header and checksum hold and it lies
// within the avail bytes from there; 0 when it does not.
std::size_t wholePage(const std::uint8_t* page, std::size_t avail) {
    if (avail < 27 || std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) return 0;
    const std::uint8_t segments = page[26];
    const std::size_t headerSize = 27u + segments;
    if (avail < headerSize) return 0;
    std::size_t body = 0;
    for (int i = 0; i < segments; ++i) body += page[27 + i];
    if (avail - headerSize < body) return 0;
    // The checksum covers the header with its own field zeroed: check a copy.
    std::uint8_t header[27 + 255];
    std::memcpy(header, page, headerSize);
    ogg_page og{header, static_cast<long>(headerSize), const_cast<std::uint8_t*>(page + headerSize),
                static_cast<long>(body)};
    ogg_page_checksum_set(&og);
    if (std::memcmp(header + 22, page + 22, 4) != 0) return 0;
    return headerSize + body;
}

}  // namespace

std::size_t oggExtent(const std::uint8_t* data) {
    std::size_t pos = 0;
    for (;;) {
        const std::uint8_t* page = data + pos;
        const std::size_t size = wholePage(page, SIZE_MAX);
        if (size == 0) return pos;
        pos += size;
        ogg_page og{const_cast<std::uint8_t*>(page), 27, nullptr, 0};
        if (ogg_page_eos(&og)) return pos;
    }
}

namespace {

// Ogg's checksum is a CRC of polynomial 0x04c11db7, most significant bit
// first, begun at zero with nothing added at the end. It is linear over
// GF(2): with R(i) the running checksum of the bytes before i, the checksum
// of [a, b) is R(b) - R(a) * x^(8(b - a)) mod P. With running checksums kept
// along the bytes, any stretch's checksum costs a few table look-ups and one
// product, however long the stretch.
constexpr std::uint32_t kPoly = 0x04c11db7;

struct CrcTables {
    // slice[k][v]: byte v followed by k zero bytes, run through the checksum.
    std::uint32_t slice[8][256];
    std::vector<std::uint32_t> shift;  // x^(8k) mod P for every k a page can span
    // r * x^(8 * 26), a byte of r at a time: a page's running checksum
    // carried over its header up to the end of the checksum field.
    std::uint32_t overHeader[4][256];
    CrcTables();
};

const CrcTables& crcTables() {
    static const CrcTables tables;
    return tables;
}

// r * x^8 mod P.
inline std::uint32_t timesX8(std::uint32_t r, const CrcTables& t) { return (r << 8) ^ t.slice[0][r >> 24]; }

// The running checksum r carried over n more bytes.
std::uint32_t crcRun(std::uint32_t r, const std::uint8_t* p, std::size_t n, const CrcTables& t) {
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t w = r ^ (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]);
        r = t.slice[7][w >> 24] ^ t.slice[6][(w >> 16) & 255u] ^ t.slice[5][(w >> 8) & 255u] ^ t.slice[4][w & 255u] ^
            t.slice[3][p[4]] ^ t.slice[2][p[5]] ^ t.slice[1][p[6]] ^ t.slice[0][p[7]];
    }
    for (; n > 0; --n, ++p) r = (r << 8) ^ t.slice[0][(r >> 24) ^ *p];
    return r;
}

// a * b mod P.
std::uint32_t crcProduct(std::uint32_t a, std::uint32_t b, const CrcTables& t) {
    std::uint64_t multiples[16];  // b times each 4-bit polynomial
    multiples[0] = 0;
    multiples[1] = b;
    for (int i = 2; i < 16; ++i) multiples[i] = (i & 1) ? multiples[i - 1] ^ b : multiples[i / 2] << 1;
    std::uint64_t p = 0;
    for (int j = 0; j < 32; j += 4) p ^= multiples[(a >> j) & 15u] << j;
    // The top half times x^32 is the top half run through four zero bytes.
    std::uint32_t high = static_cast<std::uint32_t>(p >> 32);
    for (int i = 0; i < 4; ++i) high = timesX8(high, t);
    return static_cast<std::uint32_t>(p) ^ high;
}

CrcTables::CrcTables() : shift(kMaxPage + 1) {
    for (std::uint32_t v = 0; v < 256; ++v) {
        std::uint32_t r = v << 24;
        for (int b = 0; b < 8; ++b) r = (r << 1) ^ ((r & 0x80000000u) ? kPoly : 0);
        slice[0][v] = r;
    }
    for (int k = 1; k < 8; ++k)
        for (std::uint32_t v = 0; v < 256; ++v) slice[k][v] = timesX8(slice[k - 1][v], *this);
    shift[0] = 1;
    for (std::size_t k = 1; k < shift.size(); ++k) shift[k] = timesX8(shift[k - 1], *this);
    for (int j = 0; j < 4; ++j)
        for (std::uint32_t v = 0; v < 256; ++v) overHeader[j][v] = crcProduct(v << (8 * j), shift[26], *this);
}

// The bytes of the source around the place being scanned, and running
// checksums at every kStride-th of them. The checksums are worked out only
// over stretches a candidate page asks for, so bytes that hold no "OggS"
// cost only their reading.
class ScanWindow {
public:
    explicit ScanWindow(Source& source)
        : source_(source), bytes_(new std::uint8_t[kCapacity]), marks_(new std::uint32_t[kCapacity / kStride + 1]) {}

    std::uint64_t end() const { return begin_ + length_; }
    const std::uint8_t* at(std::uint64_t pos) const { return bytes_.get() + (pos - begin_); }

    // Reading ahead stops at stored, the end of the stored bytes being
    // scanned: past it only what a page asks for is read.
    void readAheadTo(std::uint64_t stored) { stored_ = stored; }

    // Nothing before pos is looked at again.
    void moveTo(std::uint64_t pos) {
        keep_ = pos;
        if (pos < begin_ || pos > end()) {
            begin_ = pos;
            length_ = 0;
            markLo_ = 1;
            markHi_ = 0;
        }
    }

    // Reads on up to to (at most the source's end; at most a page past the
    // place last moved to), and somewhat further within the stored bytes, so
    // that pages asking a few bytes more each do not cost a read each; false
    // when a read falls short.
    bool fill(std::uint64_t to) {
        if (to <= end()) return true;
        if (to - begin_ > kCapacity) {
            // Let go of what lies before the place being scanned, whole strides
            // of it so the marks stay where they are.
            const auto n = static_cast<std::size_t>(keep_ - begin_) / kStride * kStride;
            std::memmove(bytes_.get(), bytes_.get() + n, length_ - n);
            const std::size_t marks = n / kStride;
            if (markHi_ < marks || markLo_ > markHi_) {
                markLo_ = 1;
                markHi_ = 0;
            } else {
                markLo_ = markLo_ > marks ? markLo_ - marks : 0;
                markHi_ -= marks;
                std::memmove(marks_.get() + markLo_, marks_.get() + markLo_ + marks, (markHi_ - markLo_ + 1) * 4);
            }
            begin_ += n;
            length_ -= n;
        }
        to = std::min({std::max(to, std::min(end() + kMaxPage, stored_)), begin_ + kCapacity, source_.size});
        const auto n = static_cast<std::size_t>(to - end());
        const std::size_t got = source_.readAt(bytes_.get() + length_, n, end());
        length_ += got;
        return got == n;
    }

    // The size of the page at pos when it lies whole within the source and
    // its checksum holds; 0 otherwise.
    std::uint64_t pageAt(std::uint64_t pos) {
        moveTo(pos);
        if (!fill(pos + 27) || end() < pos + 27 || std::memcmp(at(pos), "OggS", 4) != 0) return 0;
        const std::size_t segments = at(pos)[26];
        if (!fill(pos + 27 + segments) || end() < pos + 27 + segments) return 0;
        std::uint64_t size = 27 + segments;
        for (std::size_t i = 0; i < segments; ++i) size += at(pos)[27 + i];
        if (!fill(pos + size) || end() < pos + size) return 0;
        // The page's checksum is over its bytes with the checksum field zeroed:
        // R(pos, pos + size) less the field's own part F * x^(8(size - 26)) is
        // R(pos + size) - (R(pos) * x^(8 * 26) + F) * x^(8(size - 26)).
        const CrcTables& t = crcTables();
        const std::uint32_t start = runningCrc(pos, pos + size, t), whole = runningCrc(pos + size, pos + size, t);
        const std::uint8_t* field = at(pos) + 22;
        const std::uint32_t carried = t.overHeader[0][start & 255u] ^ t.overHeader[1][(start >> 8) & 255u] ^
                                      t.overHeader[2][(start >> 16) & 255u] ^ t.overHeader[3][start >> 24] ^
                                      crcRun(0, field, 4, t);
        const std::uint32_t computed = whole ^ crcProduct(carried, t.shift[size - 26], t);
        const std::uint32_t stored = field[0] | field[1] << 8 | field[2] << 16 | static_cast<std::uint32_t>(field[3]) << 24;
        return computed == stored ? size : 0;
    }

private:
    static constexpr std::size_t kStride = 16;
    static constexpr std::size_t kCapacity = std::size_t{1} << 20;  // room for a block and a page after it

    // The running checksum at pos, from an origin the marks share; they are
    // made to reach reach first, begun afresh at pos when they do not hold there.
    std::uint32_t runningCrc(std::uint64_t pos, std::uint64_t reach, const CrcTables& t) {
        const std::size_t mark = static_cast<std::size_t>(pos - begin_) / kStride;
        if (mark < markLo_ || mark > markHi_) {
            markLo_ = markHi_ = mark;
            marks_[mark] = 0;
        }
        for (const std::size_t last = static_cast<std::size_t>(reach - begin_) / kStride; markHi_ < last; ++markHi_)
            marks_[markHi_ + 1] = crcRun(marks_[markHi_], bytes_.get() + markHi_ * kStride, kStride, t);
        return crcRun(marks_[mark], bytes_.get() + mark * kStride, static_cast<std::size_t>(pos - begin_) % kStride, t);
    }

    Source& source_;
    std::unique_ptr<std::uint8_t[]> bytes_;  // [begin_, begin_ + length_) of the source
    // Running checksums at begin_ + k * kStride from an origin of their own;
    // they hold for k in [markLo_, markHi_] (none when markLo_ > markHi_).
    std::unique_ptr<std::uint32_t[]> marks_;
    std::uint64_t begin_ = 0, keep_ = 0, stored_ = 0;
    std::size_t length_ = 0, markLo_ = 1, markHi_ = 0;
};

// Calls visit(page bytes, where it starts, its size) for every page whose
// checksum holds, in order, until visit says to stop.
template <typename Visit>
void walkPages(Source& source, Visit visit) {
    constexpr std::uint64_t kBlock = std::uint64_t{256} << 10;
    constexpr std::uint64_t kUnreadable = 4096;  // what a read error costs: the block it lies in
    ScanWindow window(source);
    std::uint64_t pos = 0;     // where the next page may start
    std::uint64_t stored = 0;  // where the stored bytes pos lies in end
    while (pos < source.size) {
        if (pos >= stored) {
            // An "OggS" never starts in a hole, though a page may reach into one.
            const auto [from, to] = source.storedFrom(pos);
            if (from >= source.size) break;
            pos = std::max(pos, from);
            stored = to;
            window.readAheadTo(stored);
            continue;
        }
        window.moveTo(pos);
        if (window.end() <= pos) {
            source.failed = 0;
            if (!window.fill(std::min(stored, pos + kBlock)) && window.end() <= pos) {
                // A block that cannot be read loses only the pages in it; a file
                // that has shrunk since it was opened has nothing more to give.
                if (source.failed == 0) break;
                pos = (pos / kUnreadable + 1) * kUnreadable;
                continue;
            }
        }
        const std::uint64_t limit = std::min(stored, window.end());
        const auto* o = static_cast<const std::uint8_t*>(std::memchr(window.at(pos), 'O', static_cast<std::size_t>(limit - pos)));
        if (!o) {
            pos = limit;
            continue;
        }
        const std::uint64_t candidate = pos + static_cast<std::uint64_t>(o - window.at(pos));
        if (const std::uint64_t size = window.pageAt(candidate)) {
            if (!visit(window.at(candidate), candidate, size)) return;
            pos = candidate + size;
        } else {
            pos = candidate + 1;
        }
    }
}

// Adds the page [pos, pos + size) to the runs, joining it to the last when it follows on.
void addPage(std::vector<PageRun>& runs, std::size_t firstOfLink, std::uint64_t pos, std::uint64_t size) {
    if (runs.size() > firstOfLink && runs.back().to == pos)
        runs.back().to += size;
    else
        runs.push_back({pos, pos + size});
}

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Vorbis packs header fields from the least significant bit of each byte up.
class Bits {
public:
    Bits(const unsigned char* data, std::size_t size) : data_(data), bits_(static_cast<std::uint64_t>(size) * 8) {}
    // The next n bits (n <= 32), or nothing past the end.
    std::optional<std::uint32_t> read(int n) {
        if (n == 0) return 0u;
        if (left() < static_cast<std::uint64_t>(n)) {
            at_ = bits_;
            return std::nullopt;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i, ++at_) v |= static_cast<std::uint64_t>((data_[at_ / 8] >> (at_ % 8)) & 1u) << i;
        return static_cast<std::uint32_t>(v);
    }
    bool skip(std::uint64_t n) {
        if (left() < n) return false;
        at_ += n;
        return true;
    }
    std::uint64_t left() const { return bits_ - at_; }

private:
    const unsigned char* data_;
    std::uint64_t bits_, at_ = 0;
};

int ilog(std::uint32_t v) {
    int n = 0;
    for (; v; v >>= 1) ++n;
    return n;
}

// The largest r with r^dimensions <= entries: a lookup-1 book's values per dimension.
std::uint64_t lookup1Values(std::uint64_t entries, std::uint64_t dimensions) {
    if (dimensions == 0) return 0;
    const auto fits = [&](std::uint64_t r) {
        std::uint64_t p = 1;
        for (std::uint64_t d = 0; d < dimensions; ++d) {
            p *= r;
            if (p > entries) return false;
        }
        return true;
    };
    std::uint64_t lo = 0, hi = entries + 1;  // fits(lo), !fits(hi) once hi > 1
    if (dimensions == 1) return entries;
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

// Whether a header packet is of the given type: the type byte, then "vorbis".
bool isHeader(const ogg_packet& p, int type) {
    return p.bytes >= 7 && p.packet[0] == type && std::memcmp(p.packet + 1, "vorbis", 6) == 0;
}

// libvorbis keeps each comment in a block of its own and two words for it:
// a packet of empty comments would take ten times its size, and the time of
// as many allocations, each time the link is played.
std::optional<OpenError> checkComments(const ogg_packet& p) {
    if (p.bytes < 15) return OpenError::FileForm;
    const std::uint64_t vendor = le32(p.packet + 7);
    if (vendor > static_cast<std::uint64_t>(p.bytes) - 15) return OpenError::FileForm;
    const std::uint64_t count = le32(p.packet + 11 + vendor);
    if (count * 64 + static_cast<std::uint64_t>(p.bytes) > kMaxHeaderBytes) return OpenError::Headers;
    return std::nullopt;
}

// What glibc's allocator takes for a block of n bytes.
std::uint64_t heapBlock(std::uint64_t n) { return std::max<std::uint64_t>(32, (n + 8 + 15) / 16 * 16); }

// Holds the setup header to its limits before libvorbis sets it up, and
// counts what setting it up takes. libvorbis takes a byte per codebook entry
// for every link and, on the decoding thread's stack, twelve per entry of the
// link being played, and a tiny packet can declare millions of entries; each
// residue's decode map takes a block for each of the classifications to the
// power of its class book's dimensions (at most that book's entries), so a
// few kilobytes can ask for hundreds of MiB. FileForm when it does not parse.
std::optional<OpenError> checkSetup(const ogg_packet& setup, int channels, int longBlock, std::uint64_t& memory) {
    Bits b(setup.packet + 7, static_cast<std::size_t>(setup.bytes - 7));
    const auto count = b.read(8);
    if (!count) return OpenError::FileForm;
    struct Shape {
        std::uint32_t entries, dimensions;
    };
    std::vector<Shape> books;
    std::uint64_t entriesInAll = 0, valuesInAll = 0;
    for (std::uint32_t book = 0; book <= *count; ++book) {
        const auto sync = b.read(24), dimensions = b.read(16), entries = b.read(24), ordered = b.read(1);
        if (!sync || !dimensions || !entries || !ordered || *sync != 0x564342) return OpenError::FileForm;
        if (ilog(*dimensions) + ilog(*entries) > 24) return OpenError::FileForm;  // as libvorbis refuses
        if (*entries > kMaxBookEntries) return OpenError::Headers;
        entriesInAll += *entries;
        if (entriesInAll > kMaxLinkEntries) return OpenError::Headers;
        if (*ordered == 0) {
            const auto sparse = b.read(1);
            if (!sparse) return OpenError::FileForm;
            for (std::uint32_t e = 0; e < *entries; ++e) {
                const auto used = *sparse ? b.read(1) : std::optional<std::uint32_t>(1);
                if (!used || (*used && !b.read(5))) return OpenError::FileForm;
            }
        } else {
            auto length = b.read(5);
            if (!length) return OpenError::FileForm;
            for (std::uint32_t e = 0, len = *length + 1; e < *entries; ++len) {
                const auto run = b.read(ilog(*entries - e));
                if (!run || len > 32 || *run > *entries - e) return OpenError::FileForm;
                e += *run;
            }
        }
        // Its lengths, and decoded: a code, an index and a length an entry,
        // and the first look-up table.
        memory += heapBlock(*entries) + 2 * heapBlock(std::uint64_t{4} * *entries) + heapBlock(*entries) + 1024;
        const auto lookup = b.read(4);
        if (!lookup) return OpenError::FileForm;
        if (*lookup == 1 || *lookup == 2) {
            if (!b.read(32) || !b.read(32)) return OpenError::FileForm;
            const auto valueBits = b.read(4), sequence = b.read(1);
            if (!sequence) return OpenError::FileForm;
            const std::uint64_t stored =
                *lookup == 1 ? lookup1Values(*entries, *dimensions) : std::uint64_t{*entries} * *dimensions;
            if (!b.skip(stored * (*valueBits + 1))) return OpenError::FileForm;
            valuesInAll += std::uint64_t{*entries} * *dimensions;
            if (valuesInAll > kMaxLinkValues) return OpenError::Headers;
            // The stored values as words, and every entry's vector as floats.
            memory += heapBlock(stored * 8) + heapBlock(std::uint64_t{4} * *entries * *dimensions);
        } else if (*lookup != 0) {
            return OpenError::FileForm;
        }
        books.push_back({*entries, *dimensions});
    }
    const auto bookIn = [&](std::optional<std::uint32_t> v) { return v && *v < books.size(); };
    const auto transforms = b.read(6);
    if (!transforms) return OpenError::FileForm;
    for (std::uint32_t i = 0; i <= *transforms; ++i)
        if (b.read(16) != 0u) return OpenError::FileForm;
    const std::uint64_t half = (std::uint64_t{1} << longBlock) / 2;  // the most a block's floor and residue cover
    const auto floors = b.read(6);
    if (!floors) return OpenError::FileForm;
    for (std::uint32_t i = 0; i <= *floors; ++i) {
        const auto type = b.read(16);
        if (type == 0u) {
            // Order, rate, bark map size, amplitude bits and offset, then its books.
            if (!b.read(8) || !b.read(16) || !b.read(16) || !b.read(6) || !b.read(8)) return OpenError::FileForm;
            const auto floorBooks = b.read(4);
            if (!floorBooks) return OpenError::FileForm;
            for (std::uint32_t k = 0; k <= *floorBooks; ++k)
                if (!bookIn(b.read(8))) return OpenError::FileForm;
            // A map from frequencies to the bark scale for each block size.
            memory += 2 * heapBlock(4 * (half + 1)) + 1024;
        } else if (type == 1u) {
            const auto partitions = b.read(5);
            if (!partitions) return OpenError::FileForm;
            std::vector<std::uint32_t> classOf(*partitions);
            int classes = 0;
            for (auto& c : classOf) {
                const auto v = b.read(4);
                if (!v) return OpenError::FileForm;
                c = *v;
                classes = std::max(classes, static_cast<int>(*v) + 1);
            }
            std::vector<std::uint32_t> dimensionsOf(static_cast<std::size_t>(classes));
            for (auto& d : dimensionsOf) {
                const auto dims = b.read(3), subclasses = b.read(2);
                if (!dims || !subclasses) return OpenError::FileForm;
                d = *dims + 1;
                if (*subclasses && !bookIn(b.read(8))) return OpenError::FileForm;
                for (std::uint32_t k = 0; k < (1u << *subclasses); ++k) {
                    const auto sub = b.read(8);
                    if (!sub || (*sub != 0 && *sub - 1 >= books.size())) return OpenError::FileForm;
                }
            }
            const auto multiplier = b.read(2), rangeBits = b.read(4);
            if (!multiplier || !rangeBits) return OpenError::FileForm;
            for (const std::uint32_t c : classOf)
                if (!b.skip(std::uint64_t{dimensionsOf[c]} * *rangeBits)) return OpenError::FileForm;
            memory += 2048;  // at most 65 points, a few words each
        } else {
            return OpenError::FileForm;
        }
    }
    const auto residues = b.read(6);
    if (!residues) return OpenError::FileForm;
    std::uint64_t work = 0;  // the largest residue's words for one block
    for (std::uint32_t i = 0; i <= *residues; ++i) {
        const auto type = b.read(16), begin = b.read(24), end = b.read(24), size = b.read(24), classifications = b.read(6),
                   classBook = b.read(8);
        if (!type || *type > 2 || !begin || !end || !size || !classifications || !bookIn(classBook))
            return OpenError::FileForm;
        const std::uint32_t parts = *classifications + 1;
        int stages = 0;
        std::vector<std::uint32_t> cascade(parts);
        for (auto& c : cascade) {
            const auto low = b.read(3), more = b.read(1);
            if (!low || !more) return OpenError::FileForm;
            const auto high = *more ? b.read(5) : std::optional<std::uint32_t>(0);
            if (!high) return OpenError::FileForm;
            c = *high * 8 + *low;
            stages = std::max(stages, ilog(c));
        }
        for (const std::uint32_t c : cascade)
            for (int k = 0; k < 8; ++k)
                if ((c >> k) & 1u && !bookIn(b.read(8))) return OpenError::FileForm;
        // The decode map: parts^dimensions entries (libvorbis refuses more
        // than the class book's entries), each a pointer to a block of dimensions words.
        const Shape& group = books[*classBook];
        if (group.dimensions == 0) return OpenError::FileForm;  // as libvorbis refuses
        std::uint64_t partvals = 1;
        for (std::uint32_t d = 0; d < group.dimensions && partvals <= group.entries; ++d) partvals *= parts;
        partvals = std::min<std::uint64_t>(partvals, group.entries);
        memory += partvals * (8 + heapBlock(std::uint64_t{4} * group.dimensions)) + parts * heapBlock(8 * static_cast<std::uint64_t>(stages));
        // A pointer a partition word for each channel's block.
        const std::uint64_t covered = std::min<std::uint64_t>(*end, half * (*type == 2 ? channels : 1));
        const std::uint64_t words = (covered - std::min<std::uint64_t>(covered, *begin)) / (*size + 1) / group.dimensions + 1;
        work = std::max(work, words * 8 * static_cast<std::uint64_t>(*type == 2 ? 1 : channels));
    }
    memory += work;
    return std::nullopt;
}

// libogg gathers a packet whole before it is decoded, with two words for
// each of its segments.
std::uint64_t packetMemory(std::uint64_t bytes) { return bytes + bytes / 255 * 12; }

// The link being gathered: its Vorbis stream's serial number once its
// identification header is seen, and its headers as they come in.
struct LinkScan {
    LinkPages pages;
    bool bosGroup = true;    // only beginning pages so far
    bool vorbis = false;     // serial is its Vorbis stream's
    std::uint32_t serial = 0;
    int headers = 0;         // of the three, those read
    std::uint64_t headerBytes = 0;
    std::optional<OpenError> fault;  // why the link cannot be played
    ogg_stream_state os{};
    std::uint64_t paged = 0;  // the bytes of its pages so far
    EVP_MD_CTX* sha = EVP_MD_CTX_new();
    int longBlock = 0;        // the exponent of its long blocks' size
    std::uint64_t setupMemory = 0;
    // Its packets so far, the bytes of the one not yet ended, and the longest sound packet.
    std::uint64_t packets = 0, packet = 0, longest = 0;

    LinkScan(std::size_t firstRun, std::size_t firstMark) {
        pages.firstRun = firstRun;
        pages.firstMark = pages.endMark = firstMark;
        ogg_stream_init(&os, 0);
        if (!sha || !EVP_DigestInit_ex(sha, EVP_sha256(), nullptr)) fault = OpenError::Memory;
    }
    ~LinkScan() {
        ogg_stream_clear(&os);
        EVP_MD_CTX_free(sha);
    }
    LinkScan(const LinkScan&) = delete;
    LinkScan& operator=(const LinkScan&) = delete;

    // Takes the next page of the link's stream: the pages up to the end of
    // its headers are checked and digested, and the place of later ones
    // marked every kMarkSpacing bytes.
    void take(const std::uint8_t* page, std::uint64_t size, std::vector<std::uint64_t>& marks) {
        const std::uint64_t start = paged;
        paged += size;
        if (headers < 3) {
            if (!fault && !EVP_DigestUpdate(sha, page, size)) fault = OpenError::Memory;
            pages.headerEnd = paged;
            takeHeaders(page, size);
            unsigned length = 0;
            if (headers == 3 && !fault && !EVP_DigestFinal_ex(sha, pages.digest.data(), &length)) fault = OpenError::Memory;
        } else if (marks.size() == pages.firstMark || start - marks.back() >= MusicLayout::kMarkSpacing) {
            marks.push_back(start);
        }
        countPackets(page);
    }

    // libogg gathers a packet whole, however many pages it spans.
    void countPackets(const std::uint8_t* page) {
        for (int i = 0; i < page[26]; ++i) {
            packet += page[27 + i];
            if (page[27 + i] == 255) continue;
            if (packets++ >= 3) longest = std::max(longest, packet);
            packet = 0;
        }
        if (packets >= 3) longest = std::max(longest, packet);
        pages.memory = setupMemory + packetMemory(longest);
        if (headers == 3 && !fault && pages.memory > kMaxLinkMemory) fault = OpenError::Budget;
    }

    // Feeds a page of the stream to the headers still missing.
    void takeHeaders(const std::uint8_t* page, std::uint64_t size) {
        if (headers == 3 || fault) return;
        const std::size_t headerSize = 27u + page[26];
        ogg_page og{const_cast<std::uint8_t*>(page), static_cast<long>(headerSize),
                    const_cast<std::uint8_t*>(page + headerSize), static_cast<long>(size - headerSize)};
        headerBytes += size - headerSize;
        ogg_stream_pagein(&os, &og);
        ogg_packet p;
        while (headers < 3 && !fault) {
            const int got = ogg_stream_packetout(&os, &p);
            if (got == 0) break;
            if (got < 0 || !isHeader(p, 2 * headers + 1)) {
                fault = OpenError::FileForm;
            } else if (headers == 0) {
                fault = checkIdentification(p);
            } else if (headers == 1) {
                fault = checkComments(p);
            } else {
                fault = checkSetup(p, pages.channels, longBlock, setupMemory);
            }
            ++headers;
        }
        // Past the limit with a header still to come: the rest would be
        // gathered in memory here and again each time the link is played.
        if (headers < 3 && headerBytes > kMaxHeaderBytes) fault = OpenError::Headers;
        if (headers == 3) ogg_stream_clear(&os), ogg_stream_init(&os, 0);
    }

    std::optional<OpenError> checkIdentification(const ogg_packet& p) {
        if (p.bytes < 30 || le32(p.packet + 7) != 0) return OpenError::FileForm;
        pages.channels = p.packet[11];
        pages.rate = static_cast<long>(le32(p.packet + 12));
        longBlock = p.packet[28] >> 4;
        if (pages.channels < 1 || pages.rate < 1 || le32(p.packet + 12) > 0x7fffffffu) return OpenError::FileForm;
        if (pages.rate < kMinRate || pages.rate > kMaxRate ||
            static_cast<std::uint64_t>(pages.rate) * static_cast<std::uint64_t>(pages.channels) > kMaxSamplesPerSecond)
            return OpenError::Rate;
        return std::nullopt;
    }
};

}  // namespace

std::vector<PageRun> oggPages(Source& source) {
    std::vector<PageRun> runs;
    walkPages(source, [&](const std::uint8_t*, std::uint64_t pos, std::uint64_t size) {
        addPage(runs, 0, pos, size);
        return true;
    });
    return runs;
}

std::optional<MusicLayout> scanMusic(Source& source, OpenError& why) {
    MusicLayout layout;
    std::optional<OpenError> refused;  // a limit that ends the scan
    std::optional<OpenError> leftOut;  // why the last link left out was
    std::uint64_t headerBytes = 0;
    auto link = std::make_unique<LinkScan>(0, 0);
    const auto endLink = [&] {
        if (link->vorbis && link->headers == 3 && !link->fault && layout.runs.size() > link->pages.firstRun) {
            link->pages.endRun = layout.runs.size();
            link->pages.endMark = layout.marks.size();
            layout.links.push_back(link->pages);
            if (layout.links.size() > kMaxLinks) refused = OpenError::Links;
        } else {
            layout.runs.resize(link->pages.firstRun);
            layout.marks.resize(link->pages.firstMark);
            if (link->vorbis) leftOut = link->fault.value_or(OpenError::FileForm);
        }
        // A limit passed by one link's headers refuses the file: those of
        // links left out for being past a limit are not played anyway.
        if (link->fault && *link->fault != OpenError::FileForm) refused = link->fault;
        headerBytes += link->headerBytes;
        if (headerBytes > kMaxAllHeaderBytes) refused = OpenError::Headers;
    };
    walkPages(source, [&](const std::uint8_t* page, std::uint64_t pos, std::uint64_t size) {
        const bool bos = (page[5] & 2) != 0;
        const std::uint32_t serial = le32(page + 14);
        if (bos && !link->bosGroup) {
            endLink();
            if (refused) return false;
            link = std::make_unique<LinkScan>(layout.runs.size(), layout.marks.size());
        }
        link->bosGroup = bos;
        if (bos && !link->vorbis) {
            const std::size_t headerSize = 27u + page[26];
            if (size >= headerSize + 7 && page[headerSize] == 1 && std::memcmp(page + headerSize + 1, "vorbis", 6) == 0) {
                link->vorbis = true;
                link->serial = link->pages.serial = serial;
                ogg_stream_reset_serialno(&link->os, static_cast<int>(serial));
            }
        }
        if (!link->vorbis || serial != link->serial) return true;
        addPage(layout.runs, link->pages.firstRun, pos, size);
        if (layout.runs.size() > kMaxRuns) {
            refused = OpenError::Pieces;
            return false;
        }
        link->take(page, size, layout.marks);
        if (link->fault && *link->fault != OpenError::FileForm) {
            refused = link->fault;
            return false;
        }
        return true;
    });
    if (!refused) endLink();
    if (refused) {
        why = *refused;
        return std::nullopt;
    }
    if (layout.links.empty()) {
        why = leftOut.value_or(OpenError::FileForm);
        return std::nullopt;
    }
    return layout;
}

struct LinkSource::State {
    Source& file;
    const PageRun* runs;
    const LinkPages link;
    const std::uint64_t* marks;
    std::vector<std::uint64_t> starts;  // where each run starts among the pages
    std::vector<std::uint8_t> headers;  // the header pages once their digest holds
    // Bytes [stagedFrom, stagedFrom + staged.size()) of the pages as read;
    // of them [okFrom, okTo) make whole pages that were checked, given as
    // read, and [zeroFrom, zeroTo) is the rest of the page a read landed
    // in, given as zeros. The next read at okTo goes on with the page there.
    std::vector<std::uint8_t> staged;
    std::uint64_t stagedFrom = 0, okFrom = 0, okTo = 0, zeroFrom = 0, zeroTo = 0;
    int error = 0;  // why the last step failed

    State(Source& f, const MusicLayout& layout, std::size_t i)
        : file(f), runs(layout.runs.data() + layout.links[i].firstRun), link(layout.links[i]),
          marks(layout.marks.data() + link.firstMark) {
        okFrom = okTo = zeroFrom = zeroTo = link.headerEnd;
    }

    std::uint64_t size() const { return starts.back(); }

    // The pages' bytes as they are now, up to n from at.
    std::size_t readPages(std::uint8_t* out, std::size_t n, std::uint64_t at) {
        std::size_t done = 0;
        while (done < n && at < size()) {
            const auto r = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
            const std::uint64_t into = at - starts[r];
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, starts[r + 1] - starts[r] - into));
            file.failed = 0;
            const std::size_t got = file.readAt(out + done, want, runs[r].from + into);
            done += got;
            at += got;
            if (got < want) {
                // The pages were all there when the file was scanned: it has
                // shrunk or cannot be read, for now at least.
                error = file.failed ? file.failed : EIO;
                break;
            }
        }
        return done;
    }

    // The bytes [from, to) of the pages, read anew when they are not at hand;
    // nullptr when they cannot be read.
    const std::uint8_t* bytes(std::uint64_t from, std::uint64_t to) {
        if (from >= stagedFrom && to <= stagedFrom + staged.size()) return staged.data() + (from - stagedFrom);
        if (to > size()) {
            error = EIO;
            return nullptr;
        }
        constexpr std::uint64_t kRead = std::uint64_t{64} << 10;
        staged.resize(static_cast<std::size_t>(std::min(std::max(to - from, kRead), size() - from)));
        stagedFrom = from;
        okFrom = okTo = zeroFrom = zeroTo = 0;
        staged.resize(readPages(staged.data(), staged.size(), from));
        return to <= from + staged.size() ? staged.data() : nullptr;
    }

    // The size of the page whose header is at pos; 0, with error set, when none is.
    std::uint64_t pageSize(std::uint64_t pos) {
        const std::uint8_t* p = bytes(pos, pos + 27);
        if (p && std::memcmp(p, "OggS", 4) == 0) {
            const std::uint8_t segments = p[26];
            if ((p = bytes(pos, pos + 27 + segments))) {
                std::uint64_t n = 27u + segments;
                for (int i = 0; i < segments; ++i) n += p[27 + i];
                return n;
            }
        }
        if (error == 0) error = EIO;
        return 0;
    }

    bool loadHeaders() {
        headers.resize(static_cast<std::size_t>(link.headerEnd));
        if (readPages(headers.data(), headers.size(), 0) != headers.size()) return false;
        std::array<std::uint8_t, 32> digest{};
        unsigned length = 0;
        if (!EVP_Digest(headers.data(), headers.size(), digest.data(), &length, EVP_sha256(), nullptr) ||
            digest != link.digest) {
            headers.clear();
            error = EIO;
            return false;
        }
        return true;
    }

    // Makes the page at pos the next one given: false when it is not a whole
    // page of the link's stream that begins no stream.
    bool nextPage(std::uint64_t pos) {
        const std::uint64_t n = pageSize(pos);
        const std::uint8_t* p = n ? bytes(pos, pos + n) : nullptr;
        if (!p || wholePage(p, static_cast<std::size_t>(n)) != n || le32(p + 14) != link.serial || (p[5] & 2) != 0) {
            if (error == 0) error = EIO;
            return false;
        }
        okFrom = pos;
        okTo = zeroFrom = zeroTo = pos + n;
        return true;
    }

    // Finds the page at holds a byte of, walking from the mark before it:
    // a read starting there goes on with that page; one inside it gets the
    // rest of it as zeros.
    bool land(std::uint64_t at) {
        const std::uint64_t* const end = marks + (link.endMark - link.firstMark);
        const std::uint64_t* mark = std::upper_bound(marks, end, at);
        std::uint64_t pos = mark == marks ? link.headerEnd : *(mark - 1);
        for (;;) {
            const std::uint64_t n = pageSize(pos);
            if (n == 0) return false;
            if (pos + n > at) {
                zeroFrom = at;
                okFrom = okTo = zeroTo = at == pos ? pos : pos + n;
                return true;
            }
            pos += n;
        }
    }
};

LinkSource::LinkSource(Source& file, const MusicLayout& layout, std::size_t link)
    : s_(std::make_unique<State>(file, layout, link)) {
    const LinkPages& l = layout.links[link];
    for (std::size_t r = l.firstRun; r < l.endRun; ++r) {
        s_->starts.push_back(size);
        size += layout.runs[r].to - layout.runs[r].from;
    }
    s_->starts.push_back(size);
}

LinkSource::~LinkSource() = default;

void LinkSource::dropHeaders() {
    s_->headers.clear();
    s_->headers.shrink_to_fit();
}

std::size_t LinkSource::readAt(void* out, std::size_t n, std::uint64_t at) {
    State& s = *s_;
    auto* o = static_cast<std::uint8_t*>(out);
    std::size_t done = 0;
    s.error = 0;
    while (done < n && at < size) {
        std::size_t take = 0;
        const std::size_t left = n - done;
        if (at < s.link.headerEnd) {
            if (s.headers.empty() && !s.loadHeaders()) break;
            take = static_cast<std::size_t>(std::min<std::uint64_t>(left, s.link.headerEnd - at));
            std::memcpy(o + done, s.headers.data() + at, take);
        } else if (at >= s.okFrom && at < s.okTo) {
            take = static_cast<std::size_t>(std::min<std::uint64_t>(left, s.okTo - at));
            std::memcpy(o + done, s.staged.data() + (at - s.stagedFrom), take);
        } else if (at >= s.zeroFrom && at < s.zeroTo) {
            take = static_cast<std::size_t>(std::min<std::uint64_t>(left, s.zeroTo - at));
            std::memset(o + done, 0, take);
        } else if (!(at == s.okTo ? s.nextPage(at) : s.land(at))) {
            break;
        }
        done += take;
        at += take;
    }
    if (s.error) failed = s.error;
    return done;
}

}  // namespace audio
