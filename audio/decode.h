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

#include "pages.h"

namespace audio {

// Opens the window [offset, offset + length) of the file at path (length 0:
// to its end). Only regular files are read; anything else is refused without
// blocking.
std::unique_ptr<Source> fileSource(const char* path, std::uint64_t offset, std::uint64_t length, OpenError& why);
// The window [0, size) of memory that outlives the source.
std::unique_ptr<Source> memorySource(const std::uint8_t* data, std::size_t size);

// One Ogg Vorbis stream decoded on demand. Other rates are resampled and other
// channel counts mixed down; the length is the stream's own length at 44100 Hz,
// and exactly that many frames are produced from the start to the end.
//
// Each link is handed to libvorbisfile on its own, as the page scan found
// it, and opened when it is due: no link's data is decoded past the length it
// declares, and only the link being played takes the decoder's memory.
class Decoder {
public:
    // Nothing, with why, when the source does not hold Ogg Vorbis with sound
    // in it or goes past a limit.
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
    // Music of at most this many frames is decoded whole when it is opened,
    // so that looping it costs no seek each time round.
    static constexpr std::uint64_t kWholeFrames = 65536;

    struct State;

private:
    explicit Decoder(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace audio
