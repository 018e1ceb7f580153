#include "ahead.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace audio {

// What the output and the decoder's thread share. The lock is held only to
// look at or copy decoded frames, never across a call into the music.
//
// Frames are counted from the place the output last moved to (`target`):
// the output has moved `taken` frames on from there, and the buffer holds
// the decoded frames [from, from + count) of that count.
struct Ahead::Shared {
    std::mutex lock;
    std::condition_variable wake;  // the decoder's thread waits on it for room or a move
    std::unique_ptr<Music> music;  // touched by the decoder's thread alone once it runs
    std::uint64_t length = 0;
    bool loop = false;
    bool abandoned = false;
    std::uint64_t generation = 0;  // counts the output's moves
    std::uint64_t target = 0;
    std::uint64_t taken = 0;
    std::vector<std::int16_t> ring = std::vector<std::int16_t>(kFrames * 2);
    std::size_t head = 0, count = 0;
    std::uint64_t from = 0;
    bool atEnd = false;  // the decoder has reached the end of music that does not loop

    // The music's frame `k` frames on from the target.
    std::uint64_t frameAt(std::uint64_t k) const {
        const std::uint64_t f = target + k;
        return loop ? f % length : f;
    }

    // Drops the decoded frames the output has already moved past.
    void dropPast() {
        if (count == 0 || from >= taken) return;
        const auto d = static_cast<std::size_t>(std::min<std::uint64_t>(count, taken - from));
        head = (head + d) % kFrames;
        count -= d;
        from += d;
    }

    void append(const std::int16_t* in, std::size_t frames, std::uint64_t at) {
        if (count == 0) from = at;
        for (std::size_t done = 0; done < frames;) {
            const std::size_t tail = (head + count) % kFrames;
            const std::size_t n = std::min(frames - done, kFrames - tail);
            std::memcpy(ring.data() + tail * 2, in + done * 2, n * 4);
            count += n;
            done += n;
        }
    }
};

namespace {

std::int64_t nsOf(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The decoder's thread: decodes ahead of the output while there is room,
// from where the output is, until the stream is freed. It alone calls the
// music, and frees it when it leaves.
void decodeAhead(std::shared_ptr<Ahead::Shared> s) {
    std::vector<std::int16_t> buf(Ahead::kChunk * 2);
    std::uint64_t generation = 0;
    std::uint64_t made = 0;  // frames from the target the music is at
    bool placed = true;      // the music is at frameAt(made): it starts at its first frame
    // Processor time the thread may still use, in ns: earned at kShare of
    // the time that passes, whatever the music does with it.
    std::int64_t share = Ahead::kSavedShare;
    std::int64_t wallThen = nsOf(CLOCK_MONOTONIC), cpuThen = nsOf(CLOCK_THREAD_CPUTIME_ID);
    for (;;) {
        const std::int64_t wall = nsOf(CLOCK_MONOTONIC), cpu = nsOf(CLOCK_THREAD_CPUTIME_ID);
        share = std::min(Ahead::kSavedShare,
                         share + static_cast<std::int64_t>(Ahead::kShare * static_cast<double>(wall - wallThen)) - (cpu - cpuThen));
        wallThen = wall;
        cpuThen = cpu;
        std::uint64_t at = 0;
        std::size_t want = 0;
        {
            std::unique_lock<std::mutex> g(s->lock);
            if (share < 0) {
                // Spent past its share (a set-up or a seek that took long):
                // the output plays silence meanwhile, and the music is taken
                // up again where the output is by then.
                const auto rest = std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(-share) / Ahead::kShare));
                s->wake.wait_for(g, rest, [&] { return s->abandoned; });
                if (s->abandoned) break;
                continue;
            }
            s->wake.wait(g, [&] {
                return s->abandoned || s->generation != generation ||
                       (!s->atEnd && s->count + Ahead::kChunk <= Ahead::kFrames) || s->taken > made;
            });
            if (s->abandoned) break;
            if (s->generation != generation) {
                generation = s->generation;
                made = 0;
                placed = false;
            }
            if (s->taken > made) {
                // The output has moved past all that was decoded (the decoder
                // was held up): take the music up again where the output is.
                s->dropPast();
                made = s->taken;
                placed = false;
            }
            at = s->frameAt(made);
            if (!s->loop && at >= s->length) {
                s->atEnd = true;
                continue;
            }
            want = std::min(Ahead::kChunk, Ahead::kFrames - s->count);
            if (!s->loop) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, s->length - at));
        }
        Music& music = *s->music;
        std::size_t got = 0;
        try {
            if (!placed) music.seek(at);
            placed = true;
            while (got < want) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(want - got, s->length - at));
                const std::size_t r = music.read(buf.data() + got * 2, n);
                got += r;
                at += r;
                if (r < n) break;
                if (at >= s->length) {
                    if (!s->loop) break;
                    music.seek(0);
                    at = 0;
                }
            }
        } catch (...) {
            // Out of memory, say: what was decoded stands, and the rest of
            // the music is silence, as from music that gives no more.
            got = 0;
        }
        std::unique_lock<std::mutex> g(s->lock);
        if (s->abandoned) break;
        if (s->generation != generation) continue;
        // Of what was decoded, only what the output has not moved past yet.
        const auto skip = static_cast<std::size_t>(std::min<std::uint64_t>(got, s->taken > made ? s->taken - made : 0));
        s->dropPast();
        s->append(buf.data() + skip * 2, got - skip, made + skip);
        made += got;
        // Music that gives nothing where its length says there is more never
        // will: the output hears silence to the end rather than the thread spin.
        if (got == 0) s->atEnd = true;
    }
    // Here, not wherever the last reference to the shared part goes: freeing
    // a decoder's set-up can take a while.
    s->music.reset();
}

}  // namespace

Ahead::Ahead(std::unique_ptr<Music> music, bool loop) : s_(std::make_shared<Shared>()) {
    s_->length = music->lengthFrames();
    s_->loop = loop && s_->length > 0;
    s_->music = std::move(music);
    std::thread(decodeAhead, s_).detach();
}

Ahead::~Ahead() {
    {
        std::lock_guard<std::mutex> g(s_->lock);
        s_->abandoned = true;
    }
    s_->wake.notify_all();
}

void Ahead::moveTo(std::uint64_t frame) {
    {
        std::lock_guard<std::mutex> g(s_->lock);
        ++s_->generation;
        s_->target = frame;
        s_->taken = 0;
        s_->head = s_->count = 0;
        s_->atEnd = false;
    }
    s_->wake.notify_all();
}

bool Ahead::ready(std::size_t frames) {
    std::lock_guard<std::mutex> g(s_->lock);
    Shared& s = *s_;
    s.dropPast();
    if (s.atEnd) return true;
    const std::uint64_t at = s.frameAt(s.taken);
    if (!s.loop && at < s.length) frames = static_cast<std::size_t>(std::min<std::uint64_t>(frames, s.length - at));
    return s.count >= frames && s.from == s.taken;
}

std::size_t Ahead::take(std::int16_t* out, std::size_t frames) {
    std::size_t have = 0;
    {
        std::lock_guard<std::mutex> g(s_->lock);
        Shared& s = *s_;
        s.dropPast();
        if (s.count > 0 && s.from == s.taken) have = std::min(frames, s.count);
        for (std::size_t done = 0; done < have;) {
            const std::size_t n = std::min(have - done, kFrames - s.head);
            std::memcpy(out + done * 2, s.ring.data() + s.head * 2, n * 4);
            s.head = (s.head + n) % kFrames;
            s.count -= n;
            s.from += n;
            done += n;
        }
        s.taken += frames;
    }
    std::memset(out + have * 2, 0, (frames - have) * 4);
    s_->wake.notify_all();
    return have;
}

}  // namespace audio
