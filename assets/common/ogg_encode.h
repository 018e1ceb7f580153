// Ogg Vorbis encoding for the music maker and the sound tests: one logical
// stream, pages in the order the encoder gives them.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace assets {

struct VorbisSettings {
    int rate;
    int channels;
    float quality;      // vorbis_encode_init_vbr's base quality
    int serial;         // the stream's serial number: fixed, so every run makes the same bytes
    const char* title;  // the TITLE comment, or nullptr for none
};

// Writes frames first .. first + count - 1 as buffer[channel][0 .. count - 1].
using FrameFill = std::function<void(float** buffer, long first, long count)>;

// The whole file of `frames` frames; nothing when the encoder refuses the settings.
std::optional<std::string> encodeVorbis(const VorbisSettings& settings, long frames, const FrameFill& fill);

}  // namespace assets
