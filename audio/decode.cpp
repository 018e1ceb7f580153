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

namespace {

// Ogg's checksum is a CRC of polynomial 0x04c11db7, most significant bit
// first, begun at zero with nothing added at the end. It is linear over
// GF(2): with R(i) the running checksum of the bytes before i, the checksum
// of [a, b) is R(b) - R(a) * x^(8(b - a)) mod P. With running checksums kept
// along the bytes, any stretch's checksum costs a few table look-ups and one
// product, however long the stretch.
constexpr std::uint32_t kPoly = 0x04c11db7;

struct CrcTables {
    // slice[k][v]: byte v followed by k zero bytes, run through the checksum.
    std::uint32_t slice[8][256];
    std::vector<std::uint32_t> shift;  // x^(8k) mod P for every k a page can span
    // r * x^(8 * 26), a byte of r at a time: a page's running checksum
    // carried over its header up to the end of the checksum field.
    std::uint32_t overHeader[4][256];
    CrcTables();
};

const CrcTables& crcTables() {
    static const CrcTables tables;
    return tables;
}

// r * x^8 mod P.
inline std::uint32_t timesX8(std::uint32_t r, const CrcTables& t) { return (r << 8) ^ t.slice[0][r >> 24]; }

// The running checksum r carried over n more bytes.
std::uint32_t crcRun(std::uint32_t r, const std::uint8_t* p, std::size_t n, const CrcTables& t) {
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t w = r ^ (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]);
        r = t.slice[7][w >> 24] ^ t.slice[6][(w >> 16) & 255u] ^ t.slice[5][(w >> 8) & 255u] ^ t.slice[4][w & 255u] ^
            t.slice[3][p[4]] ^ t.slice[2][p[5]] ^ t.slice[1][p[6]] ^ t.slice[0][p[7]];
    }
    for (; n > 0; --n, ++p) r = (r << 8) ^ t.slice[0][(r >> 24) ^ *p];
    return r;
}

// a * b mod P.
std::uint32_t crcProduct(std::uint32_t a, std::uint32_t b, const CrcTables& t) {
    std::uint64_t multiples[16];  // b times each 4-bit polynomial
    multiples[0] = 0;
    multiples[1] = b;
    for (int i = 2; i < 16; ++i) multiples[i] = (i & 1) ? multiples[i - 1] ^ b : multiples[i / 2] << 1;
    std::uint64_t p = 0;
    for (int j = 0; j < 32; j += 4) p ^= multiples[(a >> j) & 15u] << j;
    // The top half times x^32 is the top half run through four zero bytes.
    std::uint32_t high = static_cast<std::uint32_t>(p >> 32);
    for (int i = 0; i < 4; ++i) high = timesX8(high, t);
    return static_cast<std::uint32_t>(p) ^ high;
}

CrcTables::CrcTables() : shift(kMaxPage + 1) {
    for (std::uint32_t v = 0; v < 256; ++v) {
        std::uint32_t r = v << 24;
        for (int b = 0; b < 8; ++b) r = (r << 1) ^ ((r & 0x80000000u) ? kPoly : 0);
        slice[0][v] = r;
    }
    for (int k = 1; k < 8; ++k)
        for (std::uint32_t v = 0; v < 256; ++v) slice[k][v] = timesX8(slice[k - 1][v], *this);
    shift[0] = 1;
    for (std::size_t k = 1; k < shift.size(); ++k) shift[k] = timesX8(shift[k - 1], *this);
    for (int j = 0; j < 4; ++j)
        for (std::uint32_t v = 0; v < 256; ++v) overHeader[j][v] = crcProduct(v << (8 * j), shift[26], *this);
}

// The bytes of the source around the place being scanned, and running
// checksums at every kStride-th of them. The checksums are worked out only
// over stretches a candidate page asks for, so bytes that hold no "OggS"
// cost only their reading.
class ScanWindow {
public:
    explicit ScanWindow(Source& source)
        : source_(source), bytes_(new std::uint8_t[kCapacity]), marks_(new std::uint32_t[kCapacity / kStride + 1]) {}

    std::uint64_t end() const { return begin_ + length_; }
    const std::uint8_t* at(std::uint64_t pos) const { return bytes_.get() + (pos - begin_); }

    // Reading ahead stops at stored, the end of the stored bytes being
    // scanned: past it only what a page asks for is read.
    void readAheadTo(std::uint64_t stored) { stored_ = stored; }

    // Nothing before pos is looked at again.
    void moveTo(std::uint64_t pos) {
        keep_ = pos;
        if (pos < begin_ || pos > end()) {
            begin_ = pos;
            length_ = 0;
            markLo_ = 1;
            markHi_ = 0;
        }
    }

    // Reads on up to to (at most the source's end; at most a page past the
    // place last moved to), and somewhat further within the stored bytes, so
    // that pages asking a few bytes more each do not cost a read each; false
    // when a read falls short.
    bool fill(std::uint64_t to) {
        if (to <= end()) return true;
        if (to - begin_ > kCapacity) {
            // Let go of what lies before the place being scanned, whole strides
            // of it so the marks stay where they are.
            const auto n = static_cast<std::size_t>(keep_ - begin_) / kStride * kStride;
            std::memmove(bytes_.get(), bytes_.get() + n, length_ - n);
            const std::size_t marks = n / kStride;
            if (markHi_ < marks || markLo_ > markHi_) {
                markLo_ = 1;
                markHi_ = 0;
            } else {
                markLo_ = markLo_ > marks ? markLo_ - marks : 0;
                markHi_ -= marks;
                std::memmove(marks_.get() + markLo_, marks_.get() + markLo_ + marks, (markHi_ - markLo_ + 1) * 4);
            }
            begin_ += n;
            length_ -= n;
        }
        to = std::min({std::max(to, std::min(end() + kMaxPage, stored_)), begin_ + kCapacity, source_.size});
        const auto n = static_cast<std::size_t>(to - end());
        const std::size_t got = source_.readAt(bytes_.get() + length_, n, end());
        length_ += got;
        return got == n;
    }

    // The size of the page at pos when it lies whole within the source and
    // its checksum holds; 0 otherwise.
    std::uint64_t pageAt(std::uint64_t pos) {
        moveTo(pos);
        if (!fill(pos + 27) || end() < pos + 27 || std::memcmp(at(pos), "OggS", 4) != 0) return 0;
        const std::size_t segments = at(pos)[26];
        if (!fill(pos + 27 + segments) || end() < pos + 27 + segments) return 0;
        std::uint64_t size = 27 + segments;
        for (std::size_t i = 0; i < segments; ++i) size += at(pos)[27 + i];
        if (!fill(pos + size) || end() < pos + size) return 0;
        // The page's checksum is over its bytes with the checksum field zeroed:
        // R(pos, pos + size) less the field's own part F * x^(8(size - 26)) is
        // R(pos + size) - (R(pos) * x^(8 * 26) + F) * x^(8(size - 26)).
        const CrcTables& t = crcTables();
        const std::uint32_t start = runningCrc(pos, pos + size, t), whole = runningCrc(pos + size, pos + size, t);
        const std::uint8_t* field = at(pos) + 22;
        const std::uint32_t carried = t.overHeader[0][start & 255u] ^ t.overHeader[1][(start >> 8) & 255u] ^
                                      t.overHeader[2][(start >> 16) & 255u] ^ t.overHeader[3][start >> 24] ^
                                      crcRun(0, field, 4, t);
        const std::uint32_t computed = whole ^ crcProduct(carried, t.shift[size - 26], t);
        const std::uint32_t stored = field[0] | field[1] << 8 | field[2] << 16 | static_cast<std::uint32_t>(field[3]) << 24;
        return computed == stored ? size : 0;
    }

private:
    static constexpr std::size_t kStride = 16;
    static constexpr std::size_t kCapacity = std::size_t{1} << 20;  // room for a block and a page after it

    // The running checksum at pos, from an origin the marks share; they are
    // made to reach reach first, begun afresh at pos when they do not hold there.
    std::uint32_t runningCrc(std::uint64_t pos, std::uint64_t reach, const CrcTables& t) {
        const std::size_t mark = static_cast<std::size_t>(pos - begin_) / kStride;
        if (mark < markLo_ || mark > markHi_) {
            markLo_ = markHi_ = mark;
            marks_[mark] = 0;
        }
        for (const std::size_t last = static_cast<std::size_t>(reach - begin_) / kStride; markHi_ < last; ++markHi_)
            marks_[markHi_ + 1] = crcRun(marks_[markHi_], bytes_.get() + markHi_ * kStride, kStride, t);
        return crcRun(marks_[mark], bytes_.get() + mark * kStride, static_cast<std::size_t>(pos - begin_) % kStride, t);
    }

    Source& source_;
    std::unique_ptr<std::uint8_t[]> bytes_;  // [begin_, begin_ + length_) of the source
    // Running checksums at begin_ + k * kStride from an origin of their own;
    // they hold for k in [markLo_, markHi_] (none when markLo_ > markHi_).
    std::unique_ptr<std::uint32_t[]> marks_;
    std::uint64_t begin_ = 0, keep_ = 0, stored_ = 0;
    std::size_t length_ = 0, markLo_ = 1, markHi_ = 0;
};

// The source seen as its pages alone, back to back: what lies between or
// after them is never shown to libvorbisfile, whose searches back from the
// end and bisections would otherwise walk it again and again.
class PagedSource final : public Source {
public:
    PagedSource(std::unique_ptr<Source> source, std::vector<PageRun> runs)
        : source_(std::move(source)), runs_(std::move(runs)) {
        for (const PageRun& r : runs_) {
            starts_.push_back(size);
            size += r.to - r.from;
        }
    }
    std::size_t readAt(void* out, std::size_t n, std::uint64_t at) override {
        std::size_t done = 0;
        while (done < n && at < size) {
            const auto i = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
            const std::uint64_t into = at - starts_[i];
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, runs_[i].to - runs_[i].from - into));
            const std::size_t got = source_->readAt(static_cast<char*>(out) + done, want, runs_[i].from + into);
            done += got;
            at += got;
            if (got < want) break;
        }
        return done;
    }

private:
    std::unique_ptr<Source> source_;
    std::vector<PageRun> runs_;
    std::vector<std::uint64_t> starts_;  // where each run starts among the pages
};

}  // namespace

std::vector<PageRun> oggPages(Source& source) {
    constexpr std::uint64_t kBlock = std::uint64_t{256} << 10;
    std::vector<PageRun> runs;
    ScanWindow window(source);
    std::uint64_t pos = 0;       // where the next page may start
    std::uint64_t stored = 0;    // where the stored bytes pos lies in end
    while (pos < source.size) {
        if (pos >= stored) {
            // An "OggS" never starts in a hole, though a page may reach into one.
            const auto [from, to] = source.storedFrom(pos);
            if (from >= source.size) break;
            pos = std::max(pos, from);
            stored = to;
            window.readAheadTo(stored);
            continue;
        }
        window.moveTo(pos);
        if (window.end() <= pos && !window.fill(std::min(stored, pos + kBlock))) break;
        const std::uint64_t limit = std::min(stored, window.end());
        const auto* o = static_cast<const std::uint8_t*>(std::memchr(window.at(pos), 'O', static_cast<std::size_t>(limit - pos)));
        if (!o) {
            pos = limit;
            continue;
        }
        const std::uint64_t candidate = pos + static_cast<std::uint64_t>(o - window.at(pos));
        if (const std::uint64_t size = window.pageAt(candidate)) {
            if (!runs.empty() && runs.back().to == candidate)
                runs.back().to += size;
            else
                runs.push_back({candidate, candidate + size});
            pos = candidate + size;
        } else {
            pos = candidate + 1;
        }
    }
    return runs;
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
    // libvorbisfile steps back from the end a chunk at a time, reading from
    // each step to the end again, and bisects the file to seek: over bytes
    // that hold no page (a preallocated file's zeros, a gap before a last
    // link) that costs time growing with their square. It is shown the pages
    // alone, so it plays what it would play from the whole file.
    std::vector<PageRun> pages = oggPages(*source);
    if (pages.empty()) return nullptr;
    source = std::make_unique<PagedSource>(std::move(source), std::move(pages));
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
        if (!info || info->channels < 1 || info->rate <= 0 || frames < 0) return nullptr;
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
