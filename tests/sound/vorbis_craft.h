// Ogg Vorbis files made by hand for the tests of hostile music: header
// packets written bit by bit with every count the format allows under the
// test's control, audio packets that decode to silence, and Ogg pages whose
// checksums all hold. A real encoder's files come from ogg.h; these are for
// what no encoder makes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace soundtest::craft {

// Values packed as Vorbis packs them: least significant bit first, from the
// lowest bit of each byte up.
class BitWriter {
public:
    void put(std::uint64_t value, int bits);
    void text(const std::string& bytes);  // whole bytes, the writer being at a byte's start
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    int used_ = 8;  // bits of the last byte taken
};

// A codebook without a value lookup, its lengths stored in ascending order:
// runs[i] entries of length firstLength + i.
struct Codebook {
    int dimensions = 1;
    std::uint32_t entries = 2;
    int firstLength = 1;
    std::vector<std::uint32_t> runs = {2};
};
// The ordered codebook of that many entries whose codes form a complete tree
// (the decoder refuses a tree with room to spare), the shortest possible.
Codebook completeCodebook(std::uint32_t entries);

// The three header packets. Block sizes are powers of two given by their
// exponent (6 to 13).
std::string identificationHeader(int channels, std::uint32_t rate, int shortBlock, int longBlock);
std::string commentHeader();
// The rest of a set-up: `floors` floors of type 1 with `floorPartitions`
// partitions of one class each, `residues` residues of type 1 over nothing
// classified by book 0 into `residueClasses` classes, one mapping (floor 0,
// residue 0) and one mode of short blocks. The codebooks are all stored
// though nothing decodes with any but the first; libvorbis sets up all of it.
struct Setup {
    std::vector<Codebook> books = {completeCodebook(2)};
    int floors = 1, floorPartitions = 0;
    int residues = 1, residueClasses = 1;
};
std::string setupHeader(const Setup& setup);
inline std::string setupHeader(const std::vector<Codebook>& books) { return setupHeader(Setup{books}); }
// An audio packet whose every floor is unused: a short block of silence.
inline std::string silentPacket() { return std::string(1, '\0'); }

// Packets of one logical stream put into Ogg pages with libogg, each page's
// checksum set.
class OggStream {
public:
    explicit OggStream(int serial);
    ~OggStream();
    OggStream(const OggStream&) = delete;
    OggStream& operator=(const OggStream&) = delete;
    // The first packet opens the stream; `last` ends it. granule -1: none.
    void packet(const std::string& bytes, std::int64_t granule, bool last = false);
    // Ends the current page here.
    void flush();
    // The pages so far; the stream is flushed first.
    std::string pages();

private:
    struct State;
    State* s_;
};

// One link of silence made from the crafted headers: `packets` one-byte
// audio packets at `perPage` a page, each page's granule position what the
// decoder makes of the packets up to it (a packet after the first gives half
// a block), and the last page's `lastGranule` when it is not -1.
struct SilentLink {
    int serial = 1;
    int channels = 1;
    std::uint32_t rate = 44100;
    int blockExponent = 6;  // both block sizes
    std::vector<Codebook> books = {completeCodebook(2)};
    Setup setup;  // all but its books
    long packets = 2;
    int perPage = 255;
    std::int64_t lastGranule = -1;
};
std::string silentLink(const SilentLink& link);

// Where each page of a file starts and how long it is.
std::vector<std::pair<std::size_t, std::size_t>> pageSpans(const std::string& file);
// Sets the checksum of the page at `at` after its bytes were changed.
void resealPage(std::string& file, std::size_t at);
// A real encoder's file told otherwise: the rate in its identification header,
// the granule position of its last page.
void setRate(std::string& file, std::uint32_t rate);
void setLastGranule(std::string& file, std::int64_t granule);

}  // namespace soundtest::craft
