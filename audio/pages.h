// Where the Ogg pages of a music file lie and which of them make the links
// the library plays: found in one pass over the stored bytes, each link's
// headers read and held to limits, so that no file, whatever it claims, can
// make opening or playing it take memory or time its sound does not need.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace audio {

// Why a source or a decoder could not be made.
enum class OpenError {
    FileOpen,
    FileForm,
    Memory,
    Length,   // longer than a position can count
    Links,    // more links than kMaxLinks
    Headers,  // a link's headers past their limits
    Rate,     // a rate the resampler cannot take, or more samples a second than decoding keeps up with
    Pieces,   // the pages in more separate runs than kMaxRuns
    Budget,   // decoding a link would take more memory than kMaxLinkMemory
};

// Where the encoded bytes come from: a window of a regular file or of memory.
class Source {
public:
    virtual ~Source() = default;
    // Copies up to n bytes from offset at of the window; fewer only at its
    // end or when a read fails (failed then holds the error).
    virtual std::size_t readAt(void* out, std::size_t n, std::uint64_t at) = 0;
    // The first stretch [from, to) of stored bytes at or after at; from is
    // size when none is left. Bytes outside every stretch (a sparse file's
    // holes) read as zeros and cost nothing to skip.
    virtual std::pair<std::uint64_t, std::uint64_t> storedFrom(std::uint64_t at) { return {at, size}; }
    std::uint64_t size = 0;
    int failed = 0;  // the errno of the last read that failed, until cleared
};

// A stretch [from, to) of the source made of whole pages back to back.
struct PageRun {
    std::uint64_t from = 0, to = 0;
};

// The bytes of an Ogg stream that starts at data: whole pages, each one's
// checksum verified before the next is looked at, up to and including the
// end-of-stream page. Stops at the first byte that does not start a valid
// page, so data after the stream is never taken for more of it. 0 when data
// does not start with a page.
std::size_t oggExtent(const std::uint8_t* data);

// Every page of the source whose checksum holds, found as the Ogg library
// finds them reading forwards: a page that fails is passed by one byte, a
// page that holds is passed whole. One pass over the stored bytes, each
// place that starts with "OggS" checked in constant time, so no pattern of
// bytes and no hole costs more than its stored bytes. A block that cannot be
// read is passed over; the scan ends where the source ends or shrinks.
std::vector<PageRun> oggPages(Source& source);

// What a file may ask for before it is refused. Each admits every file a
// real encoder makes, with room to spare; the README says why each is where it is.
inline constexpr std::size_t kMaxLinks = 16384;
inline constexpr std::size_t kMaxRuns = std::size_t{1} << 20;
inline constexpr std::uint64_t kMaxAllHeaderBytes = std::uint64_t{80} << 20;  // every link's headers together
inline constexpr std::uint64_t kMaxHeaderBytes = kMaxAllHeaderBytes;           // so a cover picture may take it all
inline constexpr std::uint64_t kMaxBookEntries = 65536;                      // one codebook
inline constexpr std::uint64_t kMaxLinkEntries = std::uint64_t{1} << 16;      // one link's codebooks together
inline constexpr std::uint64_t kMaxLinkValues = std::uint64_t{1} << 19;       // their vector values together
inline constexpr long kMinRate = 173;     // 44100 / 256: the resampler's largest step up
inline constexpr long kMaxRate = 768000;
inline constexpr std::uint64_t kMaxSamplesPerSecond = 255ull * 192000;  // rate x channels
inline constexpr std::uint64_t kMaxFrames = std::uint64_t{1} << 40;     // at 44100 Hz: 790 years
// What libvorbis and libogg may allocate for one link, as counted from its
// set-up header (codebooks, floors, residues' decode maps) and its longest
// audio packet, which libogg assembles whole.
inline constexpr std::uint64_t kMaxLinkMemory = std::uint64_t{4} << 20;

// One link: the pages of its Vorbis stream, runs [firstRun, endRun) of the
// layout's, and the format its identification header gives.
struct LinkPages {
    std::size_t firstRun = 0, endRun = 0;
    long rate = 0;
    int channels = 0;
    std::uint32_t serial = 0;
    // Among the link's pages, where the page that ends its set-up header
    // ends, and the SHA-256 of the pages up to there: the header bytes the scan checked.
    std::uint64_t headerEnd = 0;
    std::array<std::uint8_t, 32> digest{};
    // Its entries in the layout's marks.
    std::size_t firstMark = 0, endMark = 0;
    // What decoding it takes, as counted against kMaxLinkMemory.
    std::uint64_t memory = 0;
};

// A file's links in order. A link begins with the first page marked as a
// stream's beginning after pages that are not; within it only the pages of
// its first Vorbis stream are kept (those of other streams would only be
// skipped while playing). A link whose headers are not Vorbis is left out.
struct MusicLayout {
    std::vector<PageRun> runs;
    std::vector<LinkPages> links;
    // Where pages start among a link's pages, one at least every kMarkSpacing
    // bytes after its headers: a read anywhere finds its page from the mark before it.
    std::vector<std::uint64_t> marks;
    static constexpr std::uint64_t kMarkSpacing = std::uint64_t{64} << 10;
};

// Nothing, with why, when the source holds no playable link or goes past a limit.
std::optional<MusicLayout> scanMusic(Source& source, OpenError& why);

// A link's pages alone, back to back, as libvorbisfile is to read them:
// what lies between or around them (other links, other streams, bytes that
// are no page) is never shown to it, whose searches back from the end and
// bisections would otherwise walk it again and again. Nothing read after the
// scan is trusted: its headers are given only when their bytes are the ones
// the scan checked, and every later page only when it is whole, of the
// link's stream and no stream's beginning, so that no page the file holds now
// (one written since, or one hidden inside another's body that a search
// landing mid-page would find) can start a stream of unchecked headers. A read
// landing inside a page gives zeros up to the next one. Bytes that are not
// what the scan found make the read fail (failed is EIO), as a file that
// cannot be read does.
class LinkSource final : public Source {
public:
    LinkSource(Source& file, const MusicLayout& layout, std::size_t link);
    ~LinkSource() override;
    std::size_t readAt(void* out, std::size_t n, std::uint64_t at) override;
    // The header pages are no longer kept once their link is open: read
    // again, they are checked again.
    void dropHeaders();

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace audio
