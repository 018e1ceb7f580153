#include "decode.h"

#include <SDL.h>
#include <fcntl.h>
#include <ogg/ogg.h>
#include <samplerate.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace audio {

namespace {

constexpr int kRate = 44100;

class MemorySource final : public Source {
public:
    MemorySource(const std::uint8_t* data, std::size_t n) : data_(data) { size = n; }
    explicit MemorySource(std::vector<std::uint8_t> bytes) : owned_(std::move(bytes)), data_(owned_.data()) {
        size = owned_.size();
    }
    std::size_t readAt(void* out, std::size_t n, std::uint64_t at) override {
        if (at >= size) return 0;
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size - at));
        std::memcpy(out, data_ + at, n);
        return n;
    }

private:
    std::vector<std::uint8_t> owned_;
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
            if (got < 0) failed = errno;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }
    std::pair<std::uint64_t, std::uint64_t> storedFrom(std::uint64_t at) override {
        if (at >= size) return {size, size};
        const off_t data = lseek(fd_, static_cast<off_t>(base_ + at), SEEK_DATA);
        if (data < 0) return errno == ENXIO ? std::pair{size, size} : std::pair{at, size};  // no holes known here
        const std::uint64_t from = static_cast<std::uint64_t>(data) - base_;
        if (from >= size) return {size, size};
        const off_t hole = lseek(fd_, data, SEEK_HOLE);
        const std::uint64_t to = hole < 0 ? size : std::min(size, static_cast<std::uint64_t>(hole) - base_);
        return {from, to > from ? to : size};
    }

private:
    int fd_;
    std::uint64_t base_;
};

// libvorbisfile reads through these, at a position of its own in the
// source. While playing, what it may read for one hand-over is bounded by
// what the music could need: a link of pages that decode to nothing cannot
// hold the output's thread for longer than its share.
struct Reader {
    Source* source;
    std::uint64_t pos = 0;
    std::uint64_t budget = UINT64_MAX;  // bytes it may still read
    bool throttled = false;             // a read was put off for the budget
    // The thread's processor time a seek may read until, in ns: past it
    // every read fails, and the seek with it.
    std::int64_t cpuLimit = INT64_MAX;
    bool overShare = false;  // a read failed for that
};

std::int64_t threadCpuNs();

std::size_t readReader(void* out, std::size_t size, std::size_t count, void* r) {
    auto* reader = static_cast<Reader*>(r);
    if (size == 0) return 0;
    if (reader->cpuLimit != INT64_MAX && threadCpuNs() > reader->cpuLimit) {
        reader->overShare = true;
        errno = EIO;
        return 0;
    }
    std::size_t n = size * count;
    if (reader->budget < n) {
        n = static_cast<std::size_t>(reader->budget);
        if (n < size) {
            // libvorbisfile takes no bytes and errno 0 for the end of the data
            // for now, and asks again when it is next called.
            reader->throttled = true;
            errno = 0;
            return 0;
        }
    }
    reader->source->failed = 0;
    const std::size_t got = reader->source->readAt(out, n, reader->pos);
    reader->pos += got;
    if (reader->budget != UINT64_MAX) reader->budget -= got;
    // With errno set, a short read is a read error to libvorbisfile, not the end.
    errno = got == 0 ? reader->source->failed : 0;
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
// Vorbis defines no layout for more channels: each of those is heard on both
// sides alike.
void mixWeights(int channels, std::vector<float>& left, std::vector<float>& right) {
    static const char* const layouts[] = {"LCR", "LRLR", "LCRLR", "LCRLRF", "LCRLRCF", "LCRLRLRF"};
    left.assign(static_cast<std::size_t>(channels), 0.0f);
    right.assign(static_cast<std::size_t>(channels), 0.0f);
    for (int c = 0; c < channels; ++c) {
        switch (channels <= 8 ? layouts[channels - 3][c] : 'A') {
            case 'L': left[c] = 1.0f; break;
            case 'R': right[c] = 1.0f; break;
            case 'C': left[c] = 0.7071f; right[c] = 0.7071f; break;
            case 'A': left[c] = 1.0f; right[c] = 1.0f; break;
            default: break;
        }
    }
}

// Mixes interleaved frames of three or more channels down to stereo, keeping
// each side's level by dividing by the sum of its weights.
void mixDown(const std::int16_t* in, std::size_t frames, int channels, std::vector<std::int16_t>& out) {
    std::vector<float> left, right;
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

// One link of the file as it is played: its pages, its format, and where its
// frames at 44100 Hz start among the stream's.
struct Link {
    std::size_t scanned = 0;  // its place among the scan's links
    long rate = 0;
    int channels = 0;
    std::uint64_t sourceFrames = 0;  // at its own rate
    std::uint64_t start = 0, frames = 0;
    bool direct() const { return rate == kRate; }  // decoded frames are turned into stereo as they come
};

// The processor time this thread has used, in ns: what decoding costs,
// however busy the machine is with other work.
std::int64_t threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// frames at rate counted at to (rounded down), as far as kMaxFrames.
std::uint64_t atRate(std::uint64_t frames, long rate, long to) {
    const unsigned __int128 n = static_cast<unsigned __int128>(frames) * static_cast<unsigned long>(to) / static_cast<unsigned long>(rate);
    return n > kMaxFrames ? kMaxFrames + 1 : static_cast<std::uint64_t>(n);
}

}  // namespace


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

std::unique_ptr<Source> copiedMemorySource(const std::uint8_t* data, std::size_t size) {
    return std::make_unique<MemorySource>(std::vector<std::uint8_t>(data, data + size));
}

struct Decoder::State {
    std::unique_ptr<Source> file;
    MusicLayout layout;
    std::vector<Link> links;
    std::uint64_t length = 0;
    // The link open in libvorbisfile, read through its pages alone.
    std::unique_ptr<LinkSource> pages;
    Reader reader;
    OggVorbis_File vf{};
    bool vfOpen = false;
    std::size_t vfLink = 0;
    std::size_t link = 0;       // the link being produced
    std::uint64_t frame = 0;    // the next frame produced
    std::unique_ptr<Resampler> resampler;  // for a link of another rate
    // Decoded stereo frames of the current link not yet used.
    std::vector<std::int16_t> pending;
    std::size_t pendingAt = 0;
    std::vector<std::int16_t> mixed;
    bool exhausted = false;     // the current link gave all it has
    bool retry = false;         // take up the music again where the clock is at the next read
    bool reopen = false;        // and open its link afresh to do so
    bool openReadFailed = false;  // the last link that did not open met a failed read
    bool realTime = false;      // skip what cannot be decoded in time
    std::int64_t deadline = INT64_MAX;  // the thread's processor time the current read may use up to, in ns
    // Processor time reads may still use, in ns: earned at three quarters of
    // the time of the frames asked for and spent as they are decoded, so that
    // small reads pay for a whole packet together; no more is kept than an
    // output period's worth, so nothing earned long ago can hold the output.
    static constexpr std::int64_t kMaxCredit = 40000000;
    std::int64_t credit = kMaxCredit;
    // A seek may take this much of the thread's processor time even when
    // less is left, and is charged for it: enough for any seek in a file a
    // real encoder makes, many times over. One that cannot land within it
    // never will.
    static constexpr std::int64_t kSeekCpu = 250000000;
    // Music of at most kWholeFrames frames: its frames from the first on as
    // they are first decoded in one go, and, once all are, the whole of it.
    std::vector<std::int16_t> first, whole;
    bool later = false;  // a read put sound off for later: what it gave was not the music
    std::size_t unlandable = SIZE_MAX;  // the link a seek could not land in within kSeekCpu

    ~State() { closeLink(); }

    void closeLink() {
        if (vfOpen) ov_clear(&vf);
        vfOpen = false;
        pages.reset();
    }

    bool openLink(std::size_t i) {
        closeLink();
        openReadFailed = false;
        const Link& l = links[i];
        pages = std::make_unique<LinkSource>(*file, layout, l.scanned);
        reader = Reader{pages.get()};
        const ov_callbacks callbacks{readReader, seekReader, nullptr, tellReader};
        if (ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) != 0) {
            openReadFailed = pages->failed != 0;
            pages.reset();
            return false;
        }
        pages->dropHeaders();
        vfOpen = true;
        vfLink = i;
        return ov_seekable(&vf) != 0;
    }

    enum class More { Got, End, Later };

    // Decodes the next piece of the current link into `pending`: End when
    // its data is all in, Later when it cannot be had now (its share of
    // reading is spent, or a read failed and will be tried again).
    More decodeMore() {
        static const int bigEndian = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0;
        if (!vfOpen || vfLink != link) {
            const std::uint64_t budget = reader.budget;
            if (!openLink(link)) {
                retry = reopen = openReadFailed;
                later = later || retry;
                return retry ? More::Later : More::End;
            }
            reader.budget = budget;
        }
        char buf[16384];
        for (;;) {
            // Past its share of processor time, the music is taken up again
            // where the clock is at the next read, so that sound it cannot
            // decode in time is skipped, not heard late.
            if (threadCpuNs() > deadline) {
                retry = later = true;
                return More::Later;
            }
            int at = 0;
            reader.throttled = false;
            const long got = ov_read(&vf, buf, sizeof buf, bigEndian, 2, 1, &at);
            // Past its share of reading, decoding goes on from there at the
            // next read: a seek could land before the same run of pages again.
            if (reader.throttled) {
                later = true;
                return More::Later;
            }
            if (got == OV_EREAD || (got <= 0 && pages->failed)) {
                // After a failed read libvorbisfile's state is not to be trusted: open afresh.
                retry = reopen = later = true;
                return More::Later;
            }
            if (got == OV_HOLE) continue;  // a gap in the data: carry on after it
            if (got <= 0 || at != 0) {
                // After an error libvorbisfile may have set up only part of
                // the link's decoder and would go on with the rest unset: it
                // is never called on that link again before it is opened afresh.
                if (got < 0) closeLink();
                return More::End;
            }
            const Link& l = links[link];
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
            return More::Got;
        }
    }

    // Up to want frames of the current link into out; 0 when its data has
    // run out or cannot be had now.
    std::size_t pull(std::int16_t* out, std::size_t want) {
        const Link& l = links[link];
        for (;;) {
            if (pendingAt < pending.size()) {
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
            if (!exhausted) {
                const More more = decodeMore();
                if (more == More::Got) continue;
                if (more == More::Later) return 0;
                exhausted = true;
            }
            // This link's data is all in: what the resampler still holds is its tail.
            if (!resampler) return 0;
            std::size_t used = 0;
            return resampler->convert(nullptr, 0, out, want, used);
        }
    }

    // Starts producing link i from its first frame; its data is read from
    // its own start when it is first wanted, never by decoding through what
    // the link before it holds past its length.
    bool enterLink(std::size_t i) {
        link = i;
        pending.clear();
        pendingAt = 0;
        exhausted = false;
        resampler.reset();
        const Link& l = links[i];
        if (!l.direct()) {
            resampler = std::make_unique<Resampler>(static_cast<int>(l.rate));
            if (!resampler->ok()) return false;
        }
        return true;
    }

    // Makes frame the next one produced; false when the data cannot be
    // sought there now (retry set: a read failed) or ever (within kSeekCpu
    // of processor time past what the share has left, when keeping real time).
    bool position(std::uint64_t to) {
        std::size_t i = static_cast<std::size_t>(
            std::upper_bound(links.begin(), links.end(), to, [](std::uint64_t f, const Link& l) { return f < l.start; }) -
            links.begin() - 1);
        frame = to;
        retry = false;
        if (reopen) closeLink();
        reopen = false;
        if (!enterLink(i)) return false;
        const Link& l = links[i];
        const std::uint64_t within = atRate(to - l.start, kRate, l.rate);
        // A link's start is reached by opening it afresh, which costs no
        // search; elsewhere in a link where a seek could not land, none is
        // tried again until one lands somewhere.
        if (within == 0) closeLink();
        else if (i == unlandable) return false;
        const std::uint64_t budget = reader.budget;
        if ((!vfOpen || vfLink != i) && !openLink(i)) {
            retry = reopen = openReadFailed;
            return false;
        }
        if (within == 0) {
            reader.budget = budget;
            unlandable = SIZE_MAX;
            return true;
        }
        // A seek reads what it must, as long as its share of processor time
        // lasts: bisecting pages that carry no position can take a reading of
        // the whole link at every step.
        reader.budget = UINT64_MAX;
        reader.overShare = false;
        if (realTime) reader.cpuLimit = threadCpuNs() + std::max(credit, kSeekCpu);
        const bool ok = ov_pcm_seek(&vf, static_cast<ogg_int64_t>(std::min(within, l.sourceFrames))) == 0;
        reader.budget = budget;
        reader.cpuLimit = INT64_MAX;
        if (!ok) {
            retry = reopen = pages->failed != 0 && !reader.overShare;
            if (reader.overShare) unlandable = i;
            closeLink();  // as after a failed read: not to be called again as it is
        } else {
            unlandable = SIZE_MAX;
        }
        return ok;
    }

    // The current link's share of reading for frames frames: a link's data
    // is smaller than its sound as 16-bit samples, so twice that and a page
    // or two of slack is more than any file a real encoder makes needs.
    std::uint64_t readingShare(std::size_t frames) const {
        const Link& l = links[link];
        return (std::uint64_t{256} << 10) + atRate(frames, kRate, l.rate) * static_cast<std::uint64_t>(l.channels) * 4;
    }
};

Decoder::Decoder(std::unique_ptr<State> state) : s_(std::move(state)) {}
Decoder::~Decoder() = default;

std::unique_ptr<Decoder> Decoder::open(std::unique_ptr<Source> source, OpenError& why) {
    why = OpenError::FileForm;
    // The signature first, so a large file that is not Ogg costs one small read.
    char magic[4];
    if (!source || source->readAt(magic, 4, 0) != 4 || std::memcmp(magic, "OggS", 4) != 0) return nullptr;
    std::optional<MusicLayout> layout = scanMusic(*source, why);
    if (!layout) return nullptr;
    auto s = std::make_unique<State>();
    s->file = std::move(source);
    s->layout = std::move(*layout);
    // Each link's length is what libvorbisfile makes of it; a link it cannot
    // open or that holds no sound is left out.
    for (std::size_t i = 0; i < s->layout.links.size(); ++i) {
        const LinkPages& p = s->layout.links[i];
        Link l;
        l.scanned = i;
        s->links.push_back(l);
        if (!s->openLink(s->links.size() - 1)) {
            s->links.pop_back();
            continue;
        }
        const vorbis_info* info = ov_info(&s->vf, 0);
        const bool same = info && info->rate == p.rate && info->channels == p.channels;
        const ogg_int64_t frames = ov_pcm_total(&s->vf, 0);
        s->closeLink();
        Link& added = s->links.back();
        if (!same || frames <= 0) {
            s->links.pop_back();
            continue;
        }
        added.rate = p.rate;
        added.channels = p.channels;
        added.sourceFrames = static_cast<std::uint64_t>(frames);
        added.start = s->length;
        added.frames = atRate(added.sourceFrames, added.rate, kRate);
        if (added.frames > kMaxFrames || s->length + added.frames > kMaxFrames) {
            why = OpenError::Length;
            return nullptr;
        }
        if (added.frames == 0) {
            s->links.pop_back();
            continue;
        }
        s->length += added.frames;
    }
    why = OpenError::FileForm;
    if (s->links.empty() || !s->enterLink(0)) return nullptr;
    return std::unique_ptr<Decoder>(new Decoder(std::move(s)));
}

std::unique_ptr<Music> openPlayedMusic(std::unique_ptr<Source> source, OpenError& why) {
    std::unique_ptr<Decoder> decoder = Decoder::open(std::move(source), why);
    if (decoder) decoder->keepRealTime(true);
    return decoder;
}

std::uint64_t Decoder::lengthFrames() const { return s_->length; }

std::size_t Decoder::read(std::int16_t* out, std::size_t frames) {
    State& s = *s_;
    if (!s.whole.empty()) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, s.length - std::min(s.frame, s.length)));
        std::memcpy(out, s.whole.data() + s.frame * 2, n * 4);
        s.frame += n;
        return n;
    }
    // Decoding may take three quarters of the time the frames last: a
    // stream that needs more than that can never keep up with the output.
    const std::int64_t started = s.realTime ? threadCpuNs() : 0;
    if (s.realTime) {
        const auto earned = static_cast<std::int64_t>(static_cast<double>(frames) * (0.75e9 / kRate));
        s.credit = std::min(s.credit + earned, std::max(earned, State::kMaxCredit));
        s.deadline = started + s.credit;
    }
    struct Spend {
        State& s;
        std::int64_t started;
        ~Spend() {
            if (s.realTime) s.credit -= threadCpuNs() - started;
        }
    } spend{s, started};
    // A seek put off, or the music to be taken up again where it should be:
    // while the share has nothing left, only silence is given.
    if (s.retry && (!s.realTime || s.credit > 0) && !s.position(s.frame) && !s.retry) s.exhausted = true;
    if (s.retry) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, s.length - std::min(s.frame, s.length)));
        std::memset(out, 0, n * 4);
        s.frame += n;
        s.first.clear();
        return n;
    }
    const bool keeping = s.length <= kWholeFrames && s.frame * 2 == s.first.size();
    s.later = false;
    s.reader.budget = s.frame < s.length ? s.readingShare(frames) : 0;
    std::size_t done = 0;
    while (done < frames && s.frame < s.length) {
        const Link& l = s.links[s.link];
        if (s.frame >= l.start + l.frames) {
            if (!s.enterLink(s.link + 1)) break;
            s.reader.budget += s.readingShare(frames - done);
            continue;
        }
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(frames - done, l.start + l.frames - s.frame));
        std::size_t got = s.pull(out + done * 2, want);
        if (got == 0) {
            // The data fell short of its declared length, or cannot be had
            // now: silence keeps every later frame where the length says it is.
            std::memset(out + done * 2, 0, want * 4);
            got = want;
        }
        done += got;
        s.frame += got;
    }
    if (keeping && !s.later) {
        s.first.insert(s.first.end(), out, out + done * 2);
        if (s.first.size() == s.length * 2) {
            // Looping it now costs no seek each time round, and libvorbis's
            // set-up is no longer needed.
            s.whole = std::move(s.first);
            s.first = {};
            s.closeLink();
        }
    } else if (keeping) {
        s.first.clear();
    }
    return done;
}

void Decoder::keepRealTime(bool on) {
    s_->realTime = on;
    s_->deadline = INT64_MAX;
}

bool Decoder::seek(std::uint64_t frame) {
    State& s = *s_;
    if (frame >= s.length) return false;
    if (!s.whole.empty()) {
        s.frame = frame;
        return true;
    }
    // Keeping real time, the seek is made by the next read, counted in its
    // share, and put off while the share has nothing left.
    if (s.realTime) {
        s.frame = frame;
        s.retry = true;
        return true;
    }
    // A read that fails is tried again at the next read: the music goes on
    // from here once the file can be read again. Data that cannot be sought
    // is silence to the end of its link: the decoder is where it was asked
    // to be either way, as the mixer that asked counts on.
    if (!s.position(frame) && !s.retry) s.exhausted = true;
    return true;
}

}  // namespace audio
