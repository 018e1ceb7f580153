/*
 * Encodes test sound to Ogg Vorbis bytes and decodes such bytes back with libvorbisfile, reading
 * straight from memory. encodeOgg fills each channel's float buffer from the caller's sample
 * function and throws if the encoder gives nothing back. decodeOggLinks reads the string from
 * start to end, starting a new record each time the chained file moves to another link. decodeOgg
 * joins every link's samples into one run.
 */
#include "ogg.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "common/ogg_encode.h"

namespace soundtest {

std::string encodeOgg(int rate, int channels, long frames, const std::function<float(long, int)>& sample,
                      int serial) {
    const auto bytes =
        assets::encodeVorbis({rate, channels, 0.5f, serial, nullptr}, frames, [&](float** buffer, long first, long count) {
            for (long f = 0; f < count; ++f)
                for (int c = 0; c < channels; ++c) buffer[c][f] = sample(first + f, c);
        });
    if (!bytes) throw std::runtime_error("vorbis_encode_init_vbr");
    return *bytes;
}

namespace {
struct Source {
    const std::string* bytes;
    size_t pos;
};
size_t readSource(void* out, size_t size, size_t count, void* src) {
    auto* s = static_cast<Source*>(src);
    // Clamped to the bytes still unread, so at the end n is 0 and vorbisfile takes that as the end
    // of the data.
    size_t n = std::min(size * count, s->bytes->size() - s->pos);
    std::memcpy(out, s->bytes->data() + s->pos, n);
    s->pos += n;
    // Returns whole items read; a size of 0 returns 0 instead of dividing by zero.
    return size ? n / size : 0;
}
}  // namespace

std::vector<DecodedLink> decodeOggLinks(const std::string& bytes) {
    Source src{&bytes, 0};
    // With no seek function, vorbisfile opens the data as unseekable and reads it once, front to
    // back.
    ov_callbacks cb{readSource, nullptr, nullptr, nullptr};
    OggVorbis_File vf;
    if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) != 0) throw std::runtime_error("ov_open_callbacks");
    std::vector<DecodedLink> links;
    char buf[8192];
    int link = 0, last = -1;
    long got;
    // Asks for little-endian, 2-byte, signed samples; got counts bytes, and 0 ends the loop.
    while ((got = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &link)) != 0) {
        // Negative results such as a hole in the data are skipped and reading goes on.
        if (got < 0) continue;
        // Read without seeking, links are numbered anew as each one starts.
        if (link != last || links.empty()) {
            // Index -1 gives the rate and channels of the link being read now.
            const vorbis_info* info = ov_info(&vf, -1);
            links.push_back({static_cast<int>(info->rate), info->channels, {}});
            last = link;
        }
        const auto* s = reinterpret_cast<const std::int16_t*>(buf);
        // Two bytes make each sample, so got / 2 of them are added.
        links.back().samples.insert(links.back().samples.end(), s, s + got / 2);
    }
    ov_clear(&vf);
    return links;
}

std::vector<std::int16_t> decodeOgg(const std::string& bytes) {
    std::vector<std::int16_t> pcm;
    for (const DecodedLink& link : decodeOggLinks(bytes)) pcm.insert(pcm.end(), link.samples.begin(), link.samples.end());
    return pcm;
}

}  // namespace soundtest
