#include "vorbis_craft.h"

#include <ogg/ogg.h>

#include <cstring>
#include <initializer_list>
#include <stdexcept>

namespace soundtest::craft {

namespace {

// Bits needed for v, as the format counts them (0 for 0).
int ilog(std::uint64_t v) {
    int n = 0;
    for (; v; v >>= 1) ++n;
    return n;
}

std::string vorbisPacket(int type) { return std::string(1, static_cast<char>(type)) + "vorbis"; }

// Values of the given widths one after the other.
void fields(BitWriter& w, std::initializer_list<std::pair<std::uint64_t, int>> values) {
    for (const auto& [value, bits] : values) w.put(value, bits);
}

void writeCodebook(BitWriter& w, const Codebook& b) {
    w.put(0x564342, 24);
    w.put(static_cast<std::uint64_t>(b.dimensions), 16);
    w.put(b.entries, 24);
    w.put(1, 1);  // ordered
    w.put(static_cast<std::uint64_t>(b.firstLength - 1), 5);
    std::uint32_t done = 0;
    for (std::uint32_t count : b.runs) {
        w.put(count, ilog(b.entries - done));
        done += count;
    }
    w.put(0, 4);  // no value lookup
}

}  // namespace

void BitWriter::put(std::uint64_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
        if (used_ == 8) {
            bytes_.push_back('\0');
            used_ = 0;
        }
        if ((value >> i) & 1u) bytes_.back() = static_cast<char>(bytes_.back() | (1 << used_));
        ++used_;
    }
}

void BitWriter::text(const std::string& bytes) {
    if (used_ != 8) throw std::logic_error("BitWriter::text off a byte's start");
    bytes_ += bytes;
}

Codebook completeCodebook(std::uint32_t entries) {
    // n entries between 2^L and 2^(L+1): 2^(L+1) - n of length L and the rest
    // one longer fill the tree exactly.
    Codebook b;
    b.entries = entries;
    const int shortest = ilog(entries) - 1;
    const std::uint32_t atShortest = (std::uint32_t{2} << shortest) - entries;
    b.firstLength = shortest;
    b.runs = {atShortest};
    if (atShortest < entries) b.runs.push_back(entries - atShortest);
    if (shortest == 0) {  // one entry: the single code of length 1 the decoder takes
        b.firstLength = 1;
        b.runs = {1};
    }
    return b;
}

std::string identificationHeader(int channels, std::uint32_t rate, int shortBlock, int longBlock) {
    BitWriter w;
    w.text(vorbisPacket(1));
    // Version, channels, rate, three bit rates left unsaid, the block sizes, the framing bit.
    fields(w, {{0, 32}, {static_cast<std::uint64_t>(channels), 8}, {rate, 32}, {0, 32}, {0, 32}, {0, 32},
               {static_cast<std::uint64_t>(shortBlock), 4}, {static_cast<std::uint64_t>(longBlock), 4}, {1, 1}});
    return w.bytes();
}

std::string commentHeader() {
    BitWriter w;
    w.text(vorbisPacket(3));
    fields(w, {{0, 32}, {0, 32}, {1, 1}});  // no vendor, no comments, the framing bit
    return w.bytes();
}

std::string setupHeader(const Setup& setup) {
    BitWriter w;
    w.text(vorbisPacket(5));
    w.put(setup.books.size() - 1, 8);
    for (const Codebook& b : setup.books) writeCodebook(w, b);
    // One time-domain transform, of type 0.
    fields(w, {{0, 6}, {0, 16}});
    // Floors of type 1: partitions of class 0 (one dimension, no
    // subclasses, no book), multiplier 1, 8 range bits, an X for each.
    w.put(static_cast<std::uint64_t>(setup.floors - 1), 6);
    for (int f = 0; f < setup.floors; ++f) {
        fields(w, {{1, 16}, {static_cast<std::uint64_t>(setup.floorPartitions), 5}});
        for (int p = 0; p < setup.floorPartitions; ++p) w.put(0, 4);
        if (setup.floorPartitions > 0) fields(w, {{0, 3}, {0, 2}, {0, 8}});
        fields(w, {{0, 2}, {8, 4}});
        for (int p = 0; p < setup.floorPartitions; ++p) w.put(static_cast<std::uint64_t>(1 + 3 * p), 8);
    }
    // Residues of type 1 over nothing: begin, end, partition size, the
    // classes by book 0, no cascade.
    w.put(static_cast<std::uint64_t>(setup.residues - 1), 6);
    for (int r = 0; r < setup.residues; ++r) {
        fields(w, {{1, 16}, {0, 24}, {0, 24}, {0, 24}, {static_cast<std::uint64_t>(setup.residueClasses - 1), 6}, {0, 8}});
        for (int c = 0; c < setup.residueClasses; ++c) fields(w, {{0, 3}, {0, 1}});
    }
    // One mapping: one submap, no coupling, the reserved bits, floor 0 and residue 0.
    fields(w, {{0, 6}, {0, 16}, {0, 1}, {0, 1}, {0, 2}, {0, 8}, {0, 8}, {0, 8}});
    // One mode: short blocks, window and transform 0, mapping 0; the framing bit.
    fields(w, {{0, 6}, {0, 1}, {0, 16}, {0, 16}, {0, 8}, {1, 1}});
    return w.bytes();
}

struct OggStream::State {
    ogg_stream_state os{};
    std::int64_t packetno = 0;
    std::string out;
    void take(const ogg_page& og) {
        out.append(reinterpret_cast<const char*>(og.header), static_cast<std::size_t>(og.header_len));
        out.append(reinterpret_cast<const char*>(og.body), static_cast<std::size_t>(og.body_len));
    }
};

OggStream::OggStream(int serial) : s_(new State) { ogg_stream_init(&s_->os, serial); }

OggStream::~OggStream() {
    ogg_stream_clear(&s_->os);
    delete s_;
}

void OggStream::packet(const std::string& bytes, std::int64_t granule, bool last) {
    ogg_packet op{};
    op.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    op.bytes = static_cast<long>(bytes.size());
    op.b_o_s = s_->packetno == 0;
    op.e_o_s = last;
    op.granulepos = granule;
    op.packetno = s_->packetno++;
    if (ogg_stream_packetin(&s_->os, &op) != 0) throw std::runtime_error("ogg_stream_packetin");
    ogg_page og;
    while (ogg_stream_pageout(&s_->os, &og) != 0) s_->take(og);
}

void OggStream::flush() {
    ogg_page og;
    while (ogg_stream_flush(&s_->os, &og) != 0) s_->take(og);
}

std::string OggStream::pages() {
    flush();
    return s_->out;
}

std::string silentLink(const SilentLink& l) {
    OggStream s(l.serial);
    s.packet(identificationHeader(l.channels, l.rate, l.blockExponent, l.blockExponent), 0);
    s.flush();
    s.packet(commentHeader(), 0);
    Setup setup = l.setup;
    setup.books = l.books;
    s.packet(setupHeader(setup), 0);
    s.flush();
    const std::int64_t half = std::int64_t{1} << (l.blockExponent - 1);
    for (long p = 0; p < l.packets; ++p) {
        const bool last = p + 1 == l.packets;
        const bool pageEnd = last || (p + 1) % l.perPage == 0;
        const std::int64_t granule = !pageEnd ? -1 : last && l.lastGranule != -1 ? l.lastGranule : p * half;
        s.packet(silentPacket(), granule, last);
        if (pageEnd) s.flush();
    }
    return s.pages();
}

std::vector<std::pair<std::size_t, std::size_t>> pageSpans(const std::string& file) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t at = 0; at + 27 <= file.size();) {
        if (file.compare(at, 4, "OggS") != 0) throw std::runtime_error("not a page at " + std::to_string(at));
        const auto segments = static_cast<std::uint8_t>(file[at + 26]);
        std::size_t size = 27u + segments;
        for (std::size_t i = 0; i < segments; ++i) size += static_cast<std::uint8_t>(file[at + 27 + i]);
        spans.emplace_back(at, size);
        at += size;
    }
    return spans;
}

void resealPage(std::string& file, std::size_t at) {
    auto* page = reinterpret_cast<unsigned char*>(file.data() + at);
    const long header = 27 + page[26];
    long body = 0;
    for (long i = 0; i < page[26]; ++i) body += page[27 + i];
    ogg_page og{page, header, page + header, body};
    ogg_page_checksum_set(&og);
}

void setRate(std::string& file, std::uint32_t rate) {
    // The identification header is the first page's one packet; its rate
    // follows the type, "vorbis", the version and the channel count.
    const std::size_t at = 27 + static_cast<std::uint8_t>(file[26]) + 12;
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(rate >> (8 * i));
    resealPage(file, 0);
}

void setLastGranule(std::string& file, std::int64_t granule) {
    const std::size_t last = pageSpans(file).back().first;
    for (int i = 0; i < 8; ++i) file[last + 6 + i] = static_cast<char>(static_cast<std::uint64_t>(granule) >> (8 * i));
    resealPage(file, last);
}

}  // namespace soundtest::craft
