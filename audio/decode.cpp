#include "decode.h"

#include <SDL.h>
#include <fcntl.h>
#include <ogg/ogg.h>
#include <samplerate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace audio {

namespace {

constexpr int kRate = 44100;

class MemorySource final : public Source {
public:
    MemorySource(const std::uint8_t* data, std::size_t n) : data_(data) { size = n; }
    std::size_t readAt(void* out, std::size_t n, std::uint64_t at) override {
        if (at >= size) return 0;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size - at));
        std::memcpy(out, data_ + at, n);
        return n;
    }

private:
    const std::uint8_t* data_;
};

class FileSource final : public Source {
public:
    FileSource(int fd, std::uint64_t base, std::uint64_t n) : fd_(fd), base_(base) { size = n; }
    ~FileSource() override { close(fd_); }
    std::size_t readAt(void* out, std::size_t n, std::uint64_t at) override {
        std::size_t done = 0;
        while (done < n && at + done < size) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, size - at - done));
            const ssize_t got = pread(fd_, static_cast<char*>(out) + done, want, static_cast<off_t>(base_ + at + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

private:
    int fd_;
    std::uint64_t base_;
};

// libvorbisfile reads through these, at a position of its own in the source.
struct Reader {
    Source* source;
    std::uint64_t pos = 0;
};

std::size_t readReader(void* out, std::size_t size, std::size_t count, void* r) {
    auto* reader = static_cast<Reader*>(r);
    if (size == 0) return 0;
    const std::size_t got = reader->source->readAt(out, size * count, reader->pos);
    reader->pos += got;
    return got / size;
}

int seekReader(void* r, ogg_int64_t offset, int whence) {
    auto* reader = static_cast<Reader*>(r);
    const auto size = static_cast<ogg_int64_t>(reader->source->size);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(reader->pos) : size;
    const ogg_int64_t to = base + offset;
    if (to < 0 || to > size) return -1;
    reader->pos = static_cast<std::uint64_t>(to);
    return 0;
}

long tellReader(void* r) { return static_cast<long>(static_cast<Reader*>(r)->pos); }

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

// Stereo at a link's own rate to 44100 Hz. It carries its place between
// source frames from one piece to the next, so a link comes out exactly as
// long as its length says and in time with it (SDL's audio stream starts
// each piece afresh and loses or gains frames on every one).
class Resampler {
public:
    explicit Resampler(int rate) : ratio_(static_cast<double>(kRate) / rate) {
        int error = 0;
        state_ = src_new(SRC_SINC_FASTEST, 2, &error);
    }
    ~Resampler() {
        if (state_) src_delete(state_);
    }
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    bool ok() const { return state_ != nullptr; }

    // Takes in up to `frames` frames (none: the link's data is all in) and
    // gives up to `want` frames into out; `used` says how many it took in.
    std::size_t convert(const std::int16_t* in, std::size_t frames, std::int16_t* out, std::size_t want, std::size_t& used) {
        in_.resize(frames * 2);
        out_.resize(want * 2);
        if (frames) src_short_to_float_array(in, in_.data(), static_cast<int>(frames * 2));
        SRC_DATA d{};
        d.data_in = in_.data();
        d.data_out = out_.data();
        d.input_frames = static_cast<long>(frames);
        d.output_frames = static_cast<long>(want);
        d.end_of_input = frames == 0;
        d.src_ratio = ratio_;
        used = 0;
        if (src_process(state_, &d) != 0) return 0;
        used = static_cast<std::size_t>(d.input_frames_used);
        src_float_to_short_array(out_.data(), out, static_cast<int>(d.output_frames_gen * 2));
        return static_cast<std::size_t>(d.output_frames_gen);
    }

private:
    SRC_STATE* state_ = nullptr;
    double ratio_;
    std::vector<float> in_, out_;
};

// One logical stream of a chained file: its format, where its frames start
// among the file's own frames, and where its frames at 44100 Hz start.
struct Link {
    int rate = 0, channels = 0;
    std::uint64_t sourceStart = 0, sourceFrames = 0;
    std::uint64_t start = 0, frames = 0;
    bool direct() const { return rate == kRate; }  // decoded frames are turned into stereo as they come
};

// The largest page: its fixed header, a full segment table, 255 full segments.
constexpr std::size_t kMaxPage = 27 + 255 + 255 * 255;

// The size of the page at page when its header and checksum hold and it lies
// within the avail bytes from there; 0 when it does not.
std::size_t wholePage(const std::uint8_t* page, std::size_t avail) {
    if (avail < 27 || std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) return 0;
    const std::uint8_t segments = page[26];
    const std::size_t headerSize = 27u + segments;
    if (avail < headerSize) return 0;
    std::size_t body = 0;
    for (int i = 0; i < segments; ++i) body += page[27 + i];
    if (avail - headerSize < body) return 0;
    // The checksum covers the header with its own field zeroed: check a copy.
    std::uint8_t header[27 + 255];
    std::memcpy(header, page, headerSize);
    ogg_page og{header, static_cast<long>(headerSize), const_cast<std::uint8_t*>(page + headerSize),
                static_cast<long>(body)};
    ogg_page_checksum_set(&og);
    if (std::memcmp(header + 22, page + 22, 4) != 0) return 0;
    return headerSize + body;
}

}  // namespace

std::size_t oggExtent(const std::uint8_t* data) {
    std::size_t pos = 0;
    for (;;) {
        const std::uint8_t* page = data + pos;
        const std::size_t size = wholePage(page, SIZE_MAX);
        if (size == 0) return pos;
        pos += size;
        ogg_page og{const_cast<std::uint8_t*>(page), 27, nullptr, 0};
        if (ogg_page_eos(&og)) return pos;
    }
}

std::uint64_t oggEnd(Source& source) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    // A block is read in just before the first bytes of the block after it
    // (kept from the previous round), so every page that starts in the block
    // is seen whole however far it reaches into the next.
    std::vector<std::uint8_t> buffer(kBlock + kMaxPage);
    std::uint8_t* const next = buffer.data() + kBlock;
    std::size_t kept = 0;
    for (std::uint64_t to = source.size; to > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, to));
        const std::uint64_t from = to - n;
        std::uint8_t* const block = next - n;
        if (source.readAt(block, n, from) != n) return 0;
        const std::size_t avail = n + kept;
        for (std::size_t before = n; before > 0;) {
            const auto* o = static_cast<const std::uint8_t*>(memrchr(block, 'O', before));
            if (!o) break;
            const auto at = static_cast<std::size_t>(o - block);
            if (const std::size_t size = wholePage(block + at, avail - at)) return from + at + size;
            before = at;
        }
        kept = std::min(avail, kMaxPage);
        std::memmove(next, block, kept);
        to = from;
    }
    return 0;
}

std::unique_ptr<Source> fileSource(const char* path, std::uint64_t offset, std::uint64_t length, OpenError& why) {
    // Not blocking: a FIFO opens at once and is then refused, like a directory.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = OpenError::FileOpen;
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        why = OpenError::FileOpen;
        return nullptr;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (offset > size) {
        close(fd);
        why = OpenError::FileForm;
        return nullptr;
    }
    std::uint64_t window = size - offset;
    if (length && length < window) window = length;
    return std::make_unique<FileSource>(fd, offset, window);
}

std::unique_ptr<Source> memorySource(const std::uint8_t* data, std::size_t size) {
    return std::make_unique<MemorySource>(data, size);
}

struct Decoder::State {
    std::unique_ptr<Source> source;
    Reader reader;
    OggVorbis_File vf{};
    bool vfOpen = false;
    std::vector<Link> links;
    std::uint64_t length = 0;
    std::size_t link = 0;       // the link being produced
    std::uint64_t frame = 0;    // the next frame produced
    std::unique_ptr<Resampler> resampler;  // for a link of another rate
    // Decoded stereo frames not yet used, of the link `pendingLink`.
    std::vector<std::int16_t> pending;
    std::size_t pendingAt = 0;
    int pendingLink = -1;
    std::vector<std::int16_t> mixed;
    bool exhausted = false;     // the decoder gave all it has

    ~State() {
        if (vfOpen) ov_clear(&vf);
    }

    // Decodes the next piece into `pending`; false at the end of the data or
    // on a fault the stream cannot go on after.
    bool decodeMore() {
        static const int bigEndian = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0;
        char buf[16384];
        for (;;) {
            int at = 0;
            const long got = ov_read(&vf, buf, sizeof buf, bigEndian, 2, 1, &at);
            if (got == OV_HOLE) continue;  // a gap in the data: carry on after it
            if (got <= 0 || at < 0 || static_cast<std::size_t>(at) >= links.size()) {
                exhausted = true;
                return false;
            }
            const Link& l = links[static_cast<std::size_t>(at)];
            const auto* samples = reinterpret_cast<const std::int16_t*>(buf);
            std::size_t count = static_cast<std::size_t>(got) / 2;
            if (l.channels != 2) {
                mixed.clear();
                if (l.channels == 1) {
                    for (std::size_t i = 0; i < count; ++i) mixed.insert(mixed.end(), 2, samples[i]);
                } else {
                    mixDown(samples, count / static_cast<std::size_t>(l.channels), l.channels, mixed);
                }
                samples = mixed.data();
                count = mixed.size();
            }
            pending.assign(samples, samples + count);
            pendingAt = 0;
            pendingLink = at;
            return true;
        }
    }

    // Up to want frames of the current link into out; 0 when its data has run out.
    std::size_t pull(std::int16_t* out, std::size_t want) {
        const Link& l = links[link];
        for (;;) {
            if (pendingLink == static_cast<int>(link) && pendingAt < pending.size()) {
                const std::size_t avail = (pending.size() - pendingAt) / 2;
                if (l.direct()) {
                    const std::size_t n = std::min(want, avail);
                    std::memcpy(out, pending.data() + pendingAt, n * 4);
                    pendingAt += n * 2;
                    return n;
                }
                // No more than the frames wanted call for (and the filter's reach), so
                // small reads do not convert the whole piece again and again.
                const std::size_t give = std::min<std::size_t>(avail, want * static_cast<std::size_t>(l.rate) / kRate + 64);
                std::size_t used = 0;
                const std::size_t n = resampler->convert(pending.data() + pendingAt, give, out, want, used);
                pendingAt += used * 2;
                if (n > 0) return n;
                if (used == 0) return 0;  // the resampler failed
                continue;
            }
            if (pendingLink > static_cast<int>(link) || exhausted || !decodeMore()) {
                // This link's data is all in: what the resampler still holds is its tail.
                if (!resampler) return 0;
                std::size_t used = 0;
                return resampler->convert(nullptr, 0, out, want, used);
            }
            // Data of a link already left behind is dropped.
            if (pendingLink < static_cast<int>(link)) pendingAt = pending.size();
        }
    }

    bool enterLink(std::size_t i) {
        link = i;
        resampler.reset();
        const Link& l = links[i];
        if (!l.direct()) {
            resampler = std::make_unique<Resampler>(l.rate);
            if (!resampler->ok()) return false;
        }
        return true;
    }
};

Decoder::Decoder(std::unique_ptr<State> state) : s_(std::move(state)) {}
Decoder::~Decoder() = default;

std::unique_ptr<Decoder> Decoder::open(std::unique_ptr<Source> source, OpenError& why) {
    why = OpenError::FileForm;
    // The signature first, so a large file that is not Ogg costs one small read.
    char magic[4];
    if (!source || source->readAt(magic, 4, 0) != 4 || std::memcmp(magic, "OggS", 4) != 0) return nullptr;
    // libvorbisfile looks for the last page by stepping back from the end a
    // chunk at a time and reading from each step to the end again, so
    // trailing bytes that hold no page (a preallocated file's zeros) cost it
    // time growing with their square. It is shown the source only up to the
    // end of the last whole page; without one it goes on as before, and fails.
    if (const std::uint64_t end = oggEnd(*source)) source->size = end;
    auto s = std::make_unique<State>();
    s->source = std::move(source);
    s->reader.source = s->source.get();
    const ov_callbacks callbacks{readReader, seekReader, nullptr, tellReader};
    if (ov_open_callbacks(&s->reader, &s->vf, nullptr, 0, callbacks) != 0) return nullptr;
    s->vfOpen = true;
    if (!ov_seekable(&s->vf)) return nullptr;
    const long count = ov_streams(&s->vf);
    std::uint64_t sourceStart = 0;
    for (long i = 0; i < count; ++i) {
        const vorbis_info* info = ov_info(&s->vf, static_cast<int>(i));
        const ogg_int64_t frames = ov_pcm_total(&s->vf, static_cast<int>(i));
        if (!info || info->channels < 1 || info->channels > 8 || info->rate <= 0 || frames < 0) return nullptr;
        Link l;
        l.rate = static_cast<int>(info->rate);
        l.channels = info->channels;
        l.sourceStart = sourceStart;
        l.sourceFrames = static_cast<std::uint64_t>(frames);
        l.start = s->length;
        l.frames = l.sourceFrames * kRate / static_cast<std::uint64_t>(l.rate);
        sourceStart += l.sourceFrames;
        s->length += l.frames;
        s->links.push_back(l);
    }
    if (s->length == 0 || !s->enterLink(0)) return nullptr;
    return std::unique_ptr<Decoder>(new Decoder(std::move(s)));
}

std::uint64_t Decoder::lengthFrames() const { return s_->length; }

std::size_t Decoder::read(std::int16_t* out, std::size_t frames) {
    State& s = *s_;
    std::size_t done = 0;
    while (done < frames && s.frame < s.length) {
        const Link& l = s.links[s.link];
        if (s.frame >= l.start + l.frames) {
            if (!s.enterLink(s.link + 1)) break;
            continue;
        }
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(frames - done, l.start + l.frames - s.frame));
        std::size_t got = s.pull(out + done * 2, want);
        if (got == 0) {
            // The data fell short of its declared length: silence keeps every
            // later frame where the length says it is.
            std::memset(out + done * 2, 0, want * 4);
            got = want;
        }
        done += got;
        s.frame += got;
    }
    return done;
}

bool Decoder::seek(std::uint64_t frame) {
    State& s = *s_;
    if (frame >= s.length) return false;
    std::size_t i = 0;
    while (frame >= s.links[i].start + s.links[i].frames) ++i;
    const Link& l = s.links[i];
    const std::uint64_t source = l.sourceStart + (frame - l.start) * static_cast<std::uint64_t>(l.rate) / kRate;
    if (ov_pcm_seek(&s.vf, static_cast<ogg_int64_t>(source)) != 0) return false;
    s.pending.clear();
    s.pendingAt = 0;
    s.pendingLink = -1;
    s.exhausted = false;
    s.frame = frame;
    return s.enterLink(i);
}

}  // namespace audio
