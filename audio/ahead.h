// Decoding ahead of the output: each stream's music is decoded on a thread
// of its own into a bounded buffer, and the output takes from it only what is
// there. Nothing the decoder does (opening a link, setting it up, seeking,
// reading) is ever waited for by the output or by the position: what is not
// decoded in time is heard as silence, and the decoder takes the music up
// again where the output is by then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace audio {

// What the decode-ahead thread drives: the decoder, or a stand-in in tests.
class Music {
public:
    virtual ~Music() = default;
    virtual std::uint64_t lengthFrames() const = 0;
    // Up to frames frames (interleaved stereo) at the current frame; fewer only at the end.
    virtual std::size_t read(std::int16_t* out, std::size_t frames) = 0;
    // Moves to the frame; false when it is past the end.
    virtual bool seek(std::uint64_t frame) = 0;
};

class Ahead {
public:
    // Starts decoding from the music's first frame; a looping stream goes on
    // from its first frame after its last.
    Ahead(std::unique_ptr<Music> music, bool loop);
    // Returns at once: a decoder busy inside a call finishes it on its own
    // thread, which then frees the music and everything it holds.
    ~Ahead();
    Ahead(const Ahead&) = delete;
    Ahead& operator=(const Ahead&) = delete;

    // The output's place moves to frame: what was decoded ahead is dropped.
    void moveTo(std::uint64_t frame);
    // Whether the next frames frames at the output's place are decoded (or
    // the decoder has reached the end of music that does not loop).
    bool ready(std::size_t frames);
    // The next frames frames at the output's place into out (interleaved
    // stereo), silence for those not decoded yet; the place moves on by
    // frames either way. Returns how many were decoded music.
    std::size_t take(std::int16_t* out, std::size_t frames);

    // Decoded ahead at most: about 0.37 s, over nine output periods.
    static constexpr std::size_t kFrames = 16384;
    // Decoded in one go, without the lock.
    static constexpr std::size_t kChunk = 2048;
    // The decoder's thread uses at most this share of real time, however its
    // music spends it (opening, setting up, seeking, reading), and keeps no
    // more than kSavedShare ns of it unspent.
    static constexpr double kShare = 0.75;
    static constexpr std::int64_t kSavedShare = 100000000;

    struct Shared;

private:
    std::shared_ptr<Shared> s_;
};

}  // namespace audio
