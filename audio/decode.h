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

#include "ahead.h"
#include "pages.h"

namespace audio {

// Opens the window [offset, offset + length) of the file at path (length 0:
// to its end). Only regular files are read; anything else is refused without
// blocking.
std::unique_ptr<Source> fileSource(const char* path, std::uint64_t offset, std::uint64_t length, OpenError& why);
// The window [0, size) of memory that outlives the source.
std::unique_ptr<Source> memorySource(const std::uint8_t* data, std::size_t size);
// A copy of it, which the source owns.
std::unique_ptr<Source> copiedMemorySource(const std::uint8_t* data, std::size_t size);

// One Ogg Vorbis stream decoded on demand. Other rates are resampled and other
// channel counts mixed down; the length is the stream's own length at 44100 Hz,
// and exactly that many frames are produced from the start to the end.
//
// Each link is handed to libvorbisfile on its own, as the page scan found
// it, and opened when it is due: no link's data is decoded past the length it
// declares, and only the link being played takes the decoder's memory.
class Decoder final : public Music {
public:
    // Nothing, with why, when the source does not hold Ogg Vorbis with sound
    // in it or goes past a limit.
    static std::unique_ptr<Decoder> open(std::unique_ptr<Source> source, OpenError& why);
    ~Decoder() override;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    std::uint64_t lengthFrames() const override;
    // Decodes up to frames frames at the current frame into out (interleaved
    // stereo) and returns how many, fewer only at the end.
    std::size_t read(std::int16_t* out, std::size_t frames) override;
    // Whether reading keeps up with real time: what cannot be decoded in
    // three quarters of the processor time the frames last is skipped, and
    // the music taken up again where it should be by then. Opening links,
    // setting them up and seeking count in that share too: a seek is made
    // by the next read, and put off while the share has nothing left. The
    // output wants that; a caller that wants every frame does not (the default).
    void keepRealTime(bool on);
    // Moves to the frame; false when it is past the end. Data that cannot be
    // sought there plays as silence to the end of its link.
    bool seek(std::uint64_t frame) override;
    // Music of at most this many frames is kept whole once it has been
    // decoded from its start to its end in one go, so that looping it costs
    // no seek each time round.
    static constexpr std::uint64_t kWholeFrames = 8192;

    struct State;

private:
    explicit Decoder(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

// What a stream plays, made from its file when it is opened: the decoder,
// keeping real time. The library exports the maker it uses under this
// name, so that a test can put a stand-in of its own in its place.
using MusicMaker = std::unique_ptr<Music> (*)(std::unique_ptr<Source> source, OpenError& why);
std::unique_ptr<Music> openPlayedMusic(std::unique_ptr<Source> source, OpenError& why);
inline constexpr const char* kMusicMakerSymbol = "tv_audio_music_maker";

}  // namespace audio
