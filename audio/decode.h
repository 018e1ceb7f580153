// Turning encoded Ogg Vorbis into the one format the output plays:
// interleaved 16-bit stereo at 44100 Hz, decoded a little at a time as the
// music plays, from a file or from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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
    std::uint64_t size = 0;
};

// Where the last whole page of the source ends: the last place, going back
// from the end, where a page starts whose header and checksum hold and whose
// bytes all lie within the source. 0 when there is none or a read fails. Reads
// back from the end a block at a time, so trailing bytes cost one pass.
std::uint64_t oggEnd(Source& source);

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
