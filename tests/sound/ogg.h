// Short Ogg Vorbis files made by the tests, and the reference decoding
// the library's output is compared with.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace soundtest {

// Encodes frames of the given rate and channel count; sample(frame, channel)
// gives each value in -1..1. Files of different serial numbers put one after
// the other make a chained file.
std::string encodeOgg(int rate, int channels, long frames, const std::function<float(long, int)>& sample,
                      int serial = 1234);

// Decodes to interleaved 16-bit samples in the file's own rate and channels.
std::vector<std::int16_t> decodeOgg(const std::string& bytes);

// One link of a chained file, decoded in its own rate and channels.
struct DecodedLink {
    int rate = 0, channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
};
std::vector<DecodedLink> decodeOggLinks(const std::string& bytes);

}  // namespace soundtest
