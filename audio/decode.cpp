#include "decode.h"

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace audio {

namespace {

constexpr int kRate = 44100;

struct MemorySource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

std::size_t readMem(void* out, std::size_t size, std::size_t count, void* source) {
    auto* m = static_cast<MemorySource*>(source);
    std::size_t want = size * count;
    std::size_t got = std::min(want, m->size - m->pos);
    std::memcpy(out, m->data + m->pos, got);
    m->pos += got;
    return size ? got / size : 0;
}

int seekMem(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<MemorySource*>(source);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos)
                                                                    : static_cast<ogg_int64_t>(m->size);
    ogg_int64_t to = base + offset;
    if (to < 0 || to > static_cast<ogg_int64_t>(m->size)) return -1;
    m->pos = static_cast<std::size_t>(to);
    return 0;
}

long tellMem(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->pos); }

// Left and right weights of each channel in Vorbis channel order, for the
// layouts of three to eight channels; the low-frequency channel is left out.
void mixWeights(int channels, float* left, float* right) {
    static const char* const layouts[] = {"LCR", "LRLR", "LCRLR", "LCRLRF", "LCRLRCF", "LCRLRLRF"};
    const char* layout = layouts[channels - 3];
    for (int c = 0; c < channels; ++c) {
        switch (layout[c]) {
            case 'L': left[c] = 1.0f; right[c] = 0.0f; break;
            case 'R': left[c] = 0.0f; right[c] = 1.0f; break;
            case 'C': left[c] = 0.7071f; right[c] = 0.7071f; break;
            default: left[c] = 0.0f; right[c] = 0.0f; break;
        }
    }
}

// Mixes interleaved frames of 3 to 8 channels down to stereo, keeping each
// side's level by dividing by the sum of its weights.
void mixDown(const std::int16_t* in, std::size_t frames, int channels, std::vector<std::int16_t>& out) {
    float left[8], right[8];
    mixWeights(channels, left, right);
    float sumL = 0.0f, sumR = 0.0f;
    for (int c = 0; c < channels; ++c) {
        sumL += left[c];
        sumR += right[c];
    }
    for (std::size_t f = 0; f < frames; ++f) {
        float l = 0.0f, r = 0.0f;
        for (int c = 0; c < channels; ++c) {
            l += left[c] * in[f * channels + c];
            r += right[c] * in[f * channels + c];
        }
        out.push_back(static_cast<std::int16_t>(std::clamp(l / sumL, -32768.0f, 32767.0f)));
        out.push_back(static_cast<std::int16_t>(std::clamp(r / sumR, -32768.0f, 32767.0f)));
    }
}

struct StreamDeleter {
    void operator()(SDL_AudioStream* s) const { SDL_FreeAudioStream(s); }
};
using Converter = std::unique_ptr<SDL_AudioStream, StreamDeleter>;

void drain(SDL_AudioStream* conv, std::vector<std::int16_t>& out) {
    std::int16_t buf[8192];
    int got;
    while ((got = SDL_AudioStreamGet(conv, buf, sizeof buf)) > 0)
        out.insert(out.end(), buf, buf + got / 2);
}

// Where decoded frames go: straight through when they are stereo at 44100 Hz
// already (so the output is what the decoder gave, bit for bit), otherwise
// through a resampler set up for the current link of the stream.
class Sink {
public:
    explicit Sink(std::vector<std::int16_t>& out) : out_(out) {}

    bool add(const std::int16_t* samples, std::size_t count, int rate, int channels) {
        if (rate != rate_ || channels != channels_) {
            finish();
            rate_ = rate;
            channels_ = channels;
            if (rate != kRate || channels > 2 || channels == 1) {
                Uint8 from = static_cast<Uint8>(channels > 2 ? 2 : channels);
                conv_.reset(SDL_NewAudioStream(AUDIO_S16SYS, from, rate, AUDIO_S16SYS, 2, kRate));
                if (!conv_) return false;
            }
        }
        std::size_t frames = count / static_cast<std::size_t>(channels);
        if (channels > 2) {
            mixed_.clear();
            mixDown(samples, frames, channels, mixed_);
            samples = mixed_.data();
            count = mixed_.size();
        }
        if (!conv_) {
            out_.insert(out_.end(), samples, samples + count);
            return true;
        }
        if (SDL_AudioStreamPut(conv_.get(), samples, static_cast<int>(count * 2)) != 0) return false;
        drain(conv_.get(), out_);
        return true;
    }

    void finish() {
        if (conv_) {
            SDL_AudioStreamFlush(conv_.get());
            drain(conv_.get(), out_);
            conv_.reset();
        }
    }

private:
    std::vector<std::int16_t>& out_;
    std::vector<std::int16_t> mixed_;
    Converter conv_;
    int rate_ = 0, channels_ = 0;
};

}  // namespace

std::size_t oggExtent(const std::uint8_t* data) {
    std::size_t pos = 0;
    for (;;) {
        const std::uint8_t* page = data + pos;
        if (std::memcmp(page, "OggS", 4) != 0) return pos;
        std::uint8_t segments = page[26];
        std::size_t body = 0;
        for (int i = 0; i < segments; ++i) body += page[27 + i];
        pos += 27 + segments + body;
        if (page[5] & 4) return pos;  // end of stream
    }
}

std::optional<std::vector<std::int16_t>> decodeToStereo44100(const std::uint8_t* data, std::size_t size) {
    MemorySource source{data, size, 0};
    ov_callbacks callbacks{readMem, seekMem, nullptr, tellMem};
    OggVorbis_File vf;
    if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) return std::nullopt;
    std::vector<std::int16_t> out;
    Sink sink(out);
    const int bigEndian = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0;
    char buf[16384];
    bool ok = true;
    for (;;) {
        int link = 0;
        long got = ov_read(&vf, buf, sizeof buf, bigEndian, 2, 1, &link);
        if (got == OV_HOLE) continue;  // a gap in the data: carry on after it
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        vorbis_info* info = ov_info(&vf, link);
        if (!info || info->channels < 1 || info->channels > 8 || info->rate <= 0 ||
            !sink.add(reinterpret_cast<const std::int16_t*>(buf), static_cast<std::size_t>(got) / 2,
                      static_cast<int>(info->rate), info->channels)) {
            ok = false;
            break;
        }
    }
    sink.finish();
    ov_clear(&vf);
    if (!ok || out.empty()) return std::nullopt;
    return out;
}

}  // namespace audio
