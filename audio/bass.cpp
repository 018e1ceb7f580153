// The library's entry points: one SDL output device, a table of streams
// each decoded ahead on a thread of its own, and a mixer that runs on SDL's
// audio thread and only copies what is decoded: no lock it or a position
// reading takes is ever held across decoding, opening, seeking or reading.
//
// The position a stream reports is the music being heard. The mixer counts
// the frames it hands to the device; of those, the buffer it has just filled
// and the periods SDL keeps queued in the driver are still to be heard, less
// what the device has played since the last hand-over (at most one period).
// Each stream publishes what that needs in a snapshot, so a reading of the
// position takes no lock and looks nothing up.
#include "audio/bass_api.h"

#include <SDL.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "ahead.h"
#include "decode.h"
#include "devices.h"
#include "timeline.h"

namespace {

using audio::kFrame;
using audio::Timeline;
constexpr uint64_t kNoPosition = 0;  // what length and position give for a handle that is not a stream
constexpr uint32_t kSlots = 64;      // streams open at a time

int64_t nowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A value many threads read without a lock while one writer (holding the
// library's lock) replaces it: a sequence lock over atomic words.
template <typename T>
class Published {
    static_assert(std::is_trivially_copyable_v<T>);
    static constexpr size_t kWords = (sizeof(T) + 7) / 8;

public:
    void write(const T& value) {
        uint64_t words[kWords] = {};
        std::memcpy(words, &value, sizeof(T));
        const uint32_t s = seq_.load(std::memory_order_relaxed);
        seq_.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (size_t i = 0; i < kWords; ++i) words_[i].store(words[i], std::memory_order_relaxed);
        seq_.store(s + 2, std::memory_order_release);
    }
    T read() const {
        uint64_t words[kWords];
        for (;;) {
            const uint32_t before = seq_.load(std::memory_order_acquire);
            for (size_t i = 0; i < kWords; ++i) words[i] = words_[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (!(before & 1) && seq_.load(std::memory_order_relaxed) == before) break;
        }
        T value;
        std::memcpy(&value, words, sizeof(T));
        return value;
    }

private:
    std::atomic<uint32_t> seq_{0};
    std::array<std::atomic<uint64_t>, kWords> words_{};
};

// A run waits this long at most for its first frames to be decoded, so that
// after a play or a seek the music is heard from where it was asked for; a
// decoder that takes longer (a link whose set-up takes seconds) is not waited
// for, and the clock runs over silence until the music comes.
constexpr uint64_t kStartWait = BASS_OUTPUT_RATE / 4;

struct Stream {
    std::unique_ptr<audio::Ahead> ahead;
    uint64_t length = 0;  // bytes
    bool loop = false;
    bool playing = false;  // handed to the output at every hand-over
    bool running = false;  // its position follows the output
    uint64_t waited = 0;   // frames of output a playing stream not yet running has waited
    uint64_t cursor = 0;   // next byte handed to the output
    uint64_t segmentOut = 0, segmentPos = 0;
};

struct Slot {
    uint32_t handle = 0;
    std::unique_ptr<Stream> stream;
    Published<Timeline> timeline;
};

struct Library {
    std::mutex lock;  // guards everything below but the slots' timelines, against the audio thread
    std::array<Slot, kSlots> slots;
    uint32_t nextHandle = 1;
    SDL_AudioDeviceID device = 0;
    int deviceNumber = 0;
    bool sdlUp = false;  // audio subsystem started by us
    uint32_t updateMs = 40;
    uint32_t bufferMs = 40;
    uint64_t handed = 0;
    int64_t handedAt = 0;
    uint64_t period = 0;
    // A driver without a device clock of its own (SDL's dummy and disk) is
    // paced here: each buffer is handed over no earlier than its due time,
    // counted from the first one, so sleeps that run late do not add up.
    bool paced = false;
    int64_t pacedSince = 0;  // due time of the first buffer, in ns
    uint64_t pacedFrames = 0;
    std::vector<int16_t> decoded;  // the mixer's scratch
    std::vector<int32_t> mix;
    std::map<uint32_t, std::string> descriptions;  // kept so the pointers handed out stay valid
};

Library& lib() {
    static Library* l = new Library;  // never destroyed: the audio thread may outlive static teardown
    return *l;
}

// Initial-exec: without it every position read would pay for a TLS lookup call.
__attribute__((tls_model("initial-exec"))) thread_local int lastError = BASS_OK;

int fail(int code) {
    lastError = code;
    return 0;
}

int succeed() {
    lastError = BASS_OK;
    return 1;
}

// Runs an entry point's body: no exception leaves the library; it becomes
// the error code, and the entry point's failure value is returned.
template <typename T, typename Body>
T guarded(T failure, Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        lastError = BASS_ERROR_MEM;
    } catch (...) {
        lastError = BASS_ERROR_UNKNOWN;
    }
    return failure;
}

bool startSdl(Library& l) {
    if (!l.sdlUp) {
        // SDL would otherwise catch SIGINT and SIGTERM to post quit events no
        // one reads, and Ctrl+C would no longer end the program.
        SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_OVERRIDE);
        l.sdlUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    return l.sdlUp;
}

void publish(Library& l, Slot& slot) {
    Timeline t;
    if (const Stream* s = slot.stream.get()) {
        t.handle = slot.handle;
        t.loop = s->loop;
        t.running = s->running;
        t.length = s->length;
        t.segmentOut = s->segmentOut;
        t.segmentPos = s->segmentPos;
        t.handed = l.handed;
        t.handedAt = l.handedAt;
        t.period = l.period;
    }
    slot.timeline.write(t);
}

Slot* findSlot(Library& l, uint32_t handle) {
    Slot& slot = l.slots[handle % kSlots];
    return handle != 0 && slot.handle == handle ? &slot : nullptr;
}

// Starts a run of the stream from its cursor with the first hand-over that
// finds its music decoded there.
void startRun(Stream& s) {
    s.segmentPos = s.cursor;
    s.running = false;
    s.waited = 0;
}

// Moves where the stream is handed from; the decoder follows on its own thread.
void moveCursor(Stream& s, uint64_t bytes) {
    s.ahead->moveTo(bytes / kFrame);
    s.cursor = bytes;
}

// Stops the stream where it is heard, so that playing again carries on there.
void hold(Library& l, Slot& slot) {
    Stream& s = *slot.stream;
    Timeline t = slot.timeline.read();
    const uint64_t heard = t.position(nowNs());
    s.playing = s.running = false;
    // Past the end: the stream counts as ended.
    if (heard >= s.length)
        s.cursor = s.length;
    else if (heard != s.cursor)
        moveCursor(s, heard);
    s.segmentPos = s.cursor;
    publish(l, slot);
}

// The stream has nothing more to give: it stops at its end, and its
// position, looping or not, stays there.
void endStream(Stream& s) {
    s.playing = false;
    s.loop = false;
    s.cursor = s.length;
}

// Adds the next frames of the stream's music, from its cursor on, into the
// mix. What the decoder has not made yet is silence, and the cursor moves on
// all the same: the clock is what is heard, and keeps real time.
void mixStream(Library& l, Stream& s, size_t frames) {
    if (!s.running) {
        if (!s.ahead->ready(frames) && s.waited < kStartWait) {
            s.waited += frames;
            return;
        }
        s.running = true;
        s.segmentOut = l.handed;
        s.segmentPos = s.cursor;
    }
    size_t done = 0;
    while (done < frames && s.playing) {
        if (s.cursor >= s.length) {
            if (!s.loop) {
                endStream(s);
                break;
            }
            s.cursor = 0;  // the decoder goes round by itself
        }
        const size_t want = static_cast<size_t>(std::min<uint64_t>(frames - done, (s.length - s.cursor) / kFrame));
        s.ahead->take(l.decoded.data(), want);
        int32_t* to = l.mix.data() + done * 2;
        for (size_t i = 0; i < want * 2; ++i) to[i] += l.decoded[i];
        s.cursor += want * kFrame;
        done += want;
    }
}

// Waits until the next buffer of a paced driver is due.
void keepPace(Library& l, size_t frames) {
    int64_t due;
    {
        std::lock_guard<std::mutex> g(l.lock);
        if (!l.paced) return;
        const int64_t now = nowNs();
        due = l.pacedSince + static_cast<int64_t>(static_cast<double>(l.pacedFrames) * (1e9 / BASS_OUTPUT_RATE));
        // The first buffer, or a stall of more than a second (a stopped
        // process): start counting again rather than rush to catch up.
        if (l.pacedFrames == 0 || now - due > 1000000000) {
            l.pacedSince = due = now;
            l.pacedFrames = 0;
        }
        l.pacedFrames += frames;
    }
    const timespec at{static_cast<time_t>(due / 1000000000), static_cast<long>(due % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

void SDLCALL fillOutput(void*, Uint8* out, int len) {
    const size_t frames = static_cast<size_t>(len) / kFrame;
    auto* samples = reinterpret_cast<int16_t*>(out);
    std::memset(out, 0, static_cast<size_t>(len));
    try {
        Library& l = lib();
        keepPace(l, frames);
        std::lock_guard<std::mutex> g(l.lock);
        l.mix.assign(frames * 2, 0);
        l.decoded.resize(frames * 2);
        for (Slot& slot : l.slots)
            if (slot.stream && slot.stream->playing) mixStream(l, *slot.stream, frames);
        for (size_t i = 0; i < frames * 2; ++i) samples[i] = static_cast<int16_t>(std::clamp(l.mix[i], -32768, 32767));
        l.handed += frames;
        l.handedAt = nowNs();
        l.period = frames;
        for (Slot& slot : l.slots)
            if (slot.stream && slot.stream->running) publish(l, slot);
    } catch (...) {
        // Nothing may unwind into SDL: this buffer stays silent.
        std::memset(out, 0, static_cast<size_t>(len));
    }
}

// An entry point acting on one stream under the lock: act(library, slot) when
// the handle is a stream, otherwise BASS_ERROR_HANDLE.
template <typename Act>
int withStream(uint32_t handle, Act act) {
    return guarded(0, [&] {
        Library& l = lib();
        std::lock_guard<std::mutex> g(l.lock);
        Slot* slot = findSlot(l, handle);
        if (!slot) return fail(BASS_ERROR_HANDLE);
        return act(l, *slot);
    });
}

// A reading of a stream's published timeline: read(timeline) when the handle
// is a stream, otherwise BASS_ERROR_HANDLE and `missing`.
template <typename T, typename Read>
T readTimeline(uint32_t handle, T missing, Read read) {
    const Timeline t = lib().slots[handle % kSlots].timeline.read();
    if (handle == 0 || t.handle != handle) {
        lastError = BASS_ERROR_HANDLE;
        return missing;
    }
    lastError = BASS_OK;
    return read(t);
}

int openError(audio::OpenError why) {
    switch (why) {
        case audio::OpenError::FileOpen: return BASS_ERROR_FILEOPEN;
        case audio::OpenError::Memory: return BASS_ERROR_MEM;
        case audio::OpenError::Length: return BASS_ERROR_LENGTH;
        case audio::OpenError::Links: return BASS_ERROR_LINKS;
        case audio::OpenError::Headers: return BASS_ERROR_HEADERS;
        case audio::OpenError::Rate: return BASS_ERROR_RATE;
        case audio::OpenError::Pieces: return BASS_ERROR_PIECES;
        case audio::OpenError::Budget: return BASS_ERROR_BUDGET;
        case audio::OpenError::FileForm: break;
    }
    return BASS_ERROR_FILEFORM;
}

}  // namespace

extern "C" {

// Every SDL call that lists or opens an output goes through this table.
__attribute__((visibility("default"))) audio::SdlOutputCalls tv_audio_sdl_calls = audio::kSdlOutputCalls;
// What each stream plays is made by this.
__attribute__((visibility("default"))) audio::MusicMaker tv_audio_music_maker = audio::openPlayedMusic;

uint32_t BASS_GetVersion(void) {
    lastError = BASS_OK;
    return BASS_INTERFACE_VERSION << 16 | 0x0100u;
}

const char* BASS_GetDeviceDescription(uint32_t device) {
    return guarded<const char*>(nullptr, [&]() -> const char* {
        Library& l = lib();
        std::lock_guard<std::mutex> g(l.lock);
        if (device < 1 || !startSdl(l)) {
            fail(BASS_ERROR_DEVICE);
            return nullptr;
        }
        const std::vector<audio::Output> outputs = audio::sdlOutputs(tv_audio_sdl_calls);
        if (device > outputs.size()) {
            fail(BASS_ERROR_DEVICE);
            return nullptr;
        }
        std::string& kept = l.descriptions[device];
        const std::string& now = outputs[device - 1].description;
        if (kept != now) kept = now;
        lastError = BASS_OK;
        return kept.c_str();
    });
}

int BASS_Init(int device, uint32_t, uint32_t, void*, const void*) {
    return guarded(0, [&] {
        Library& l = lib();
        std::unique_lock<std::mutex> g(l.lock);
        if (l.device) return fail(BASS_ERROR_ALREADY);
        if (!startSdl(l)) return fail(BASS_ERROR_DRIVER);
        if (device == -1) device = 1;
        const std::vector<audio::Output> outputs = audio::sdlOutputs(tv_audio_sdl_calls);
        if (device < 1 || static_cast<size_t>(device) > outputs.size()) return fail(BASS_ERROR_DEVICE);
        const std::optional<std::string> name = outputs[static_cast<size_t>(device) - 1].openName;
        SDL_AudioSpec want{}, have{};
        want.freq = static_cast<int>(BASS_OUTPUT_RATE);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(std::clamp<uint32_t>(l.updateMs * BASS_OUTPUT_RATE / 1000, 64, 32768));
        want.callback = fillOutput;
        // The mixer takes the lock, so SDL starts its audio thread without it held.
        g.unlock();
        SDL_AudioDeviceID id = tv_audio_sdl_calls.openAudioDevice(name ? name->c_str() : nullptr, 0, &want, &have, 0);
        g.lock();
        if (!id) return fail(BASS_ERROR_DRIVER);
        l.device = id;
        l.deviceNumber = device;
        const std::string driver = SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "";
        l.paced = driver == "dummy" || driver == "disk";
        l.pacedFrames = 0;
        l.bufferMs = l.updateMs = have.samples * 1000u / BASS_OUTPUT_RATE;
        g.unlock();
        SDL_PauseAudioDevice(id, 0);
        return succeed();
    });
}

int BASS_Free(void) {
    return guarded(0, [&] {
        Library& l = lib();
        SDL_AudioDeviceID id;
        {
            std::lock_guard<std::mutex> g(l.lock);
            id = l.device;
            l.device = 0;
            l.deviceNumber = 0;
        }
        if (id) SDL_CloseAudioDevice(id);  // joins the audio thread, which takes the lock
        std::lock_guard<std::mutex> g(l.lock);
        for (Slot& slot : l.slots) {
            slot.stream.reset();
            slot.handle = 0;
            publish(l, slot);
        }
        l.handed = l.period = 0;
        l.descriptions.clear();
        // Listing devices starts SDL's audio too; it is released even without a device.
        if (l.sdlUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        l.sdlUp = false;
        return id ? succeed() : fail(BASS_ERROR_INIT);
    });
}

int BASS_SetDevice(uint32_t device) {
    return guarded(0, [&] {
        Library& l = lib();
        std::lock_guard<std::mutex> g(l.lock);
        if (!l.device) return fail(BASS_ERROR_INIT);
        if (static_cast<int>(device) != l.deviceNumber && !(device == ~0u && l.deviceNumber == 1))
            return fail(BASS_ERROR_DEVICE);
        return succeed();
    });
}

namespace {
int runDevice(bool run, bool stopChannels) {
    return guarded(0, [&] {
        Library& l = lib();
        SDL_AudioDeviceID id;
        {
            std::lock_guard<std::mutex> g(l.lock);
            if (!l.device) return fail(BASS_ERROR_INIT);
            id = l.device;
            if (stopChannels)
                for (Slot& slot : l.slots)
                    if (slot.stream) hold(l, slot);
        }
        SDL_PauseAudioDevice(id, run ? 0 : 1);
        return succeed();
    });
}
}  // namespace

int BASS_Start(void) { return runDevice(true, false); }
int BASS_Stop(void) { return runDevice(false, true); }
int BASS_Pause(void) { return runDevice(false, false); }

int BASS_SetConfig(uint32_t option, uint32_t value) {
    return guarded(0, [&] {
        Library& l = lib();
        std::lock_guard<std::mutex> g(l.lock);
        if (option != BASS_CONFIG_UPDATEPERIOD) return fail(BASS_ERROR_NOTAVAIL);
        if (value < 5 || value > 500) return fail(BASS_ERROR_ILLPARAM);
        l.updateMs = value;  // takes effect at the next BASS_Init
        return succeed();
    });
}

uint32_t BASS_GetConfig(uint32_t option) {
    return guarded(~0u, [&] {
        Library& l = lib();
        std::lock_guard<std::mutex> g(l.lock);
        if (option != BASS_CONFIG_BUFFER && option != BASS_CONFIG_UPDATEPERIOD) {
            fail(BASS_ERROR_NOTAVAIL);
            return ~0u;
        }
        succeed();
        return option == BASS_CONFIG_BUFFER ? l.bufferMs : l.updateMs;
    });
}

uint32_t BASS_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags) {
    return guarded(0u, [&]() -> uint32_t {
        Library& l = lib();
        {
            std::lock_guard<std::mutex> g(l.lock);
            if (!l.device) return static_cast<uint32_t>(fail(BASS_ERROR_INIT));
        }
        if (!file) return static_cast<uint32_t>(fail(BASS_ERROR_ILLPARAM));
        audio::OpenError why = audio::OpenError::FileForm;
        std::unique_ptr<audio::Source> source;
        if (mem) {
            const auto* data = static_cast<const uint8_t*>(file) + offset;
            // A copy: the decoder's thread may still be reading after the
            // stream is freed, and the caller may free its memory then.
            source = audio::copiedMemorySource(data, length ? static_cast<size_t>(length) : audio::oggExtent(data));
        } else {
            source = audio::fileSource(static_cast<const char*>(file), offset, length, why);
        }
        std::unique_ptr<audio::Music> music = source ? tv_audio_music_maker(std::move(source), why) : nullptr;
        if (!music) return static_cast<uint32_t>(fail(openError(why)));
        auto s = std::make_unique<Stream>();
        s->length = music->lengthFrames() * kFrame;
        s->loop = (flags & BASS_SAMPLE_LOOP) != 0;
        s->ahead = std::make_unique<audio::Ahead>(std::move(music), s->loop);

        std::lock_guard<std::mutex> g(l.lock);
        for (uint32_t tries = 0; tries < kSlots; ++tries) {
            const uint32_t handle = l.nextHandle++;
            if (l.nextHandle == 0) l.nextHandle = 1;
            if (handle == 0) continue;
            Slot& slot = l.slots[handle % kSlots];
            if (slot.stream) continue;
            slot.handle = handle;
            slot.stream = std::move(s);
            publish(l, slot);
            lastError = BASS_OK;
            return handle;
        }
        return static_cast<uint32_t>(fail(BASS_ERROR_MEM));
    });
}

int BASS_StreamFree(uint32_t stream) {
    return withStream(stream, [](Library& l, Slot& slot) {
        slot.stream.reset();
        slot.handle = 0;
        publish(l, slot);
        return succeed();
    });
}

double BASS_ChannelBytes2Seconds(uint32_t stream, uint64_t bytes) {
    return readTimeline(stream, -1.0,
                        [bytes](const Timeline&) { return static_cast<double>(bytes) / (BASS_OUTPUT_RATE * kFrame); });
}

uint64_t BASS_ChannelGetLength(uint32_t stream) {
    return readTimeline(stream, kNoPosition, [](const Timeline& t) { return t.length; });
}

int BASS_ChannelSetPosition(uint32_t stream, uint64_t bytes) {
    return withStream(stream, [bytes](Library& l, Slot& slot) {
        Stream& s = *slot.stream;
        const uint64_t to = bytes & ~(kFrame - 1);
        if (to >= s.length) return fail(BASS_ERROR_POSITION);
        moveCursor(s, to);
        startRun(s);
        publish(l, slot);
        return succeed();
    });
}

uint64_t BASS_ChannelGetPosition(uint32_t stream) {
    return readTimeline(stream, kNoPosition, [](const Timeline& t) { return t.position(nowNs()); });
}

int BASS_ChannelPlay(uint32_t stream, int restart) {
    return withStream(stream, [restart](Library& l, Slot& slot) {
        Stream& s = *slot.stream;
        if (restart) {
            moveCursor(s, 0);
        } else if (s.playing) {
            return succeed();
        } else if (!s.loop && s.cursor >= s.length) {
            return succeed();  // an ended stream stays at its end until restarted
        }
        s.playing = true;
        startRun(s);
        publish(l, slot);
        return succeed();
    });
}

int BASS_ChannelPause(uint32_t stream) {
    return withStream(stream, [](Library& l, Slot& slot) {
        if (slot.stream->playing || slot.stream->running) hold(l, slot);
        return succeed();
    });
}

int BASS_ErrorGetCode(void) { return lastError; }

}  // extern "C"
