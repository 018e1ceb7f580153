// Turning encoded Ogg Vorbis into the one format the output plays:
// interleaved 16-bit stereo at 44100 Hz, decoded a little at a time as the
// music plays, from a file or from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace audio {

// The bytes of an Ogg stream that starts at data: whole pages, each one's
// checksum verified before the next is looked at, up to and including the
// end-of-stream page. Stops at the first byte that does not start a valid
// page, so data after the stream is never taken for more of it. 0 when data
// does not start with a page.
std::size_t oggExtent(const std::uint8_t* data);

// Where the encoded bytes come from: a window of a regular file or of memory.
class Source {
public:
    virtual ~Source() = default;
    // Copies up to n bytes from offset at of the window; fewer only at its end.
    virtual std::size_t readAt(void* out, std::size_t n, std::uint64_t at) = 0;
    // The first stretch [from, to) of stored bytes at or after at; from is
    // size when none is left. Bytes outside every stretch (a sparse file's
    // holes) read as zeros and cost nothing to skip.
    virtual std::pair<std::uint64_t, std::uint64_t> storedFrom(std::uint64_t at) { return {at, size}; }
    std::uint64_t size = 0;
};

// A stretch [from, to) of the source made of whole pages back to back.
struct PageRun {
    std::uint64_t from = 0, to = 0;
};

// Every page of the source whose checksum holds, found as the Ogg library
// finds them reading forwards: a page that fails is passed by one byte, a
// page that holds is passed whole. One pass over the stored bytes, each
// place that starts with "OggS" checked in constant time, so no pattern of
// bytes and no hole costs more than its stored bytes. Empty when there is
// no page or a read fails before the first.
std::vector<PageRun> oggPages(Source& source);

// Why a source or a decoder could not be made.
enum class OpenError { FileOpen, FileForm, Memory };

// Opens the window [offset, offset + length) of the file at path (length 0:
// to its end). Only regular files are read; anything else is refused without
// blocking.
std::unique_ptr<Source> fileSource(const char* path, std::uint64_t offset, std::uint64_t length, OpenError& why);
// The window [0, size) of memory that outlives the source.
std::unique_ptr<Source> memorySource(const std::uint8_t* data, std::size_t size);

// One Ogg Vorbis stream decoded on demand. Other rates are resampled and other
// channel counts mixed down; the length is the stream's own length at 44100 Hz,
// and exactly that many frames are produced from the start to the end.
class Decoder {
public:
    // Nothing when the source does not hold Ogg Vorbis with sound in it.
    static std::unique_ptr<Decoder> open(std::unique_ptr<Source> source, OpenError& why);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    std::uint64_t lengthFrames() const;
    // Decodes up to frames frames at the current frame into out (interleaved
    // stereo) and returns how many, fewer only at the end.
    std::size_t read(std::int16_t* out, std::size_t frames);
    // Moves to the frame; false when it is past the end or the data cannot be sought.
    bool seek(std::uint64_t frame);

    struct State;

private:
    explicit Decoder(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace audio
