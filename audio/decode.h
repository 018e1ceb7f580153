// Turning encoded Ogg Vorbis into the one format the output plays:
// interleaved 16-bit stereo at 44100 Hz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace audio {

// The bytes of an Ogg stream that starts at data: up to and including its
// end-of-stream page. 0 when data does not start with an Ogg page.
std::size_t oggExtent(const std::uint8_t* data);

// Decodes the whole stream; other rates are resampled and other channel
// counts mixed down. Nothing when the data is not Ogg Vorbis.
std::optional<std::vector<std::int16_t>> decodeToStereo44100(const std::uint8_t* data, std::size_t size);

}  // namespace audio
