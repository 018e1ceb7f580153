// The library's entry points: one SDL output device, a table of streams held
// fully decoded in memory, and a mixer that runs on SDL's audio thread.
//
// The position a stream reports is where the output stands in it: the start
// of the last buffer handed to the device plus the time since, never past the
// end of that buffer, so it advances only as far as the output has been fed.
#include "audio/bass_api.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "decode.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kFrame = BASS_BYTES_PER_FRAME;
constexpr uint64_t kNoPosition = 0;  // what length and position give for a handle that is not a stream

struct Stream {
    std::vector<int16_t> pcm;  // interleaved stereo at 44100 Hz
    uint64_t length = 0;       // bytes of pcm
    bool loop = false;
    bool playing = false;
    uint64_t cursor = 0;       // next byte handed to the output
    // The last buffer handed to the output: its start, its length in bytes
    // (0 while nothing plays from it) and when it was handed over.
    uint64_t shownStart = 0;
    uint64_t shownLength = 0;
    Clock::time_point shownAt;

    uint64_t position(Clock::time_point now) const {
        uint64_t pos = shownStart;
        if (shownLength > 0) {
            double seconds = std::chrono::duration<double>(now - shownAt).count();
            auto frames = static_cast<uint64_t>(std::max(0.0, seconds) * BASS_OUTPUT_RATE);
            pos += std::min(shownLength, frames * kFrame);
        }
        return loop ? pos % length : std::min(pos, length);
    }

    // Holds the position where it stands and makes the output carry on from there.
    void hold(Clock::time_point now) {
        shownStart = cursor = position(now);
        shownLength = 0;
    }
};

struct Library {
    std::mutex lock;  // guards everything below against the audio thread
    std::map<uint32_t, std::unique_ptr<Stream>> streams;
    uint32_t nextHandle = 1;
    SDL_AudioDeviceID device = 0;
    int deviceNumber = 0;
    bool sdlUp = false;  // audio subsystem started by us
    uint32_t updateMs = 40;
    uint32_t bufferMs = 40;
    std::map<uint32_t, std::string> descriptions;  // kept so the pointers handed out stay valid
};

Library& lib() {
    static Library* l = new Library;  // never destroyed: the audio thread may outlive static teardown
    return *l;
}

thread_local int lastError = BASS_OK;

int fail(int code) {
    lastError = code;
    return 0;
}

int succeed() {
    lastError = BASS_OK;
    return 1;
}

bool startSdl(Library& l) {
    if (!l.sdlUp) l.sdlUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return l.sdlUp;
}

// Output devices as SDL lists them; a driver that cannot list its devices
// (it only has a default one) counts as one device.
int deviceCount() {
    const int n = SDL_GetNumAudioDevices(0);
    return n < 0 ? 1 : n;
}

const char* deviceName(uint32_t d) {
    if (SDL_GetNumAudioDevices(0) < 0) return SDL_GetCurrentAudioDriver();
    return SDL_GetAudioDeviceName(static_cast<int>(d) - 1, 0);
}

// Adds n bytes of the stream's music, from its cursor on, into the mix.
void mixStream(Stream& s, int32_t* mix, uint64_t n, Clock::time_point now) {
    uint64_t start = s.cursor;
    uint64_t done = 0;
    while (done < n && s.playing) {
        if (s.cursor >= s.length) {
            if (!s.loop) {
                s.playing = false;
                break;
            }
            s.cursor = 0;
        }
        uint64_t chunk = std::min(n - done, s.length - s.cursor);
        const int16_t* from = s.pcm.data() + s.cursor / 2;
        int32_t* to = mix + done / 2;
        for (uint64_t i = 0; i < chunk / 2; ++i) to[i] += from[i];
        s.cursor += chunk;
        done += chunk;
    }
    s.shownStart = start;
    s.shownLength = done;
    s.shownAt = now;
}

void SDLCALL fillOutput(void*, Uint8* out, int len) {
    Library& l = lib();
    const uint64_t n = static_cast<uint64_t>(len) & ~(kFrame - 1);
    static thread_local std::vector<int32_t> mix;  // only the audio thread mixes
    mix.assign(static_cast<size_t>(len) / 2, 0);
    {
        std::lock_guard<std::mutex> g(l.lock);
        const Clock::time_point now = Clock::now();
        for (auto& [handle, s] : l.streams)
            if (s->playing) mixStream(*s, mix.data(), n, now);
    }
    auto* samples = reinterpret_cast<int16_t*>(out);
    for (size_t i = 0; i < mix.size(); ++i)
        samples[i] = static_cast<int16_t>(std::clamp(mix[i], -32768, 32767));
}

Stream* findStream(Library& l, uint32_t handle) {
    auto it = l.streams.find(handle);
    return it == l.streams.end() ? nullptr : it->second.get();
}

// One reading of a stream under the lock: read(stream) when the handle is a
// stream, otherwise BASS_ERROR_HANDLE and `missing`.
template <typename T, typename Read>
T readStream(uint32_t handle, T missing, Read read) {
    Library& l = lib();
    std::lock_guard<std::mutex> g(l.lock);
    const Stream* s = findStream(l, handle);
    if (!s) {
        fail(BASS_ERROR_HANDLE);
        return missing;
    }
    lastError = BASS_OK;
    return read(*s);
}

bool readWholeFile(const char* path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

extern "C" {

uint32_t BASS_GetVersion(void) {
    lastError = BASS_OK;
    return BASS_INTERFACE_VERSION << 16 | 0x0100u;
}

const char* BASS_GetDeviceDescription(uint32_t device) {
    Library& l = lib();
    std::lock_guard<std::mutex> g(l.lock);
    if (device < 1 || !startSdl(l) || device > static_cast<uint32_t>(deviceCount())) {
        fail(BASS_ERROR_DEVICE);
        return nullptr;
    }
    const char* name = deviceName(device);
    std::string& kept = l.descriptions[device];
    std::string now = name ? name : "";
    if (kept != now) kept = now;
    lastError = BASS_OK;
    return kept.c_str();
}

int BASS_Init(int device, uint32_t, uint32_t, void*, const void*) {
    Library& l = lib();
    std::unique_lock<std::mutex> g(l.lock);
    if (l.device) return fail(BASS_ERROR_ALREADY);
    if (!startSdl(l)) return fail(BASS_ERROR_DRIVER);
    if (device == 0 || device < -1 || (device > 0 && device > deviceCount())) return fail(BASS_ERROR_DEVICE);
    std::string name;
    const bool byName = device > 0 && SDL_GetNumAudioDevices(0) > 0;
    if (byName) name = deviceName(static_cast<uint32_t>(device));
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(BASS_OUTPUT_RATE);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(std::clamp<uint32_t>(l.updateMs * BASS_OUTPUT_RATE / 1000, 64, 32768));
    want.callback = fillOutput;
    // The mixer takes the lock, so SDL starts its audio thread without it held.
    g.unlock();
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(byName ? name.c_str() : nullptr, 0, &want, &have, 0);
    g.lock();
    if (!id) return fail(BASS_ERROR_DRIVER);
    l.device = id;
    l.deviceNumber = device;
    l.bufferMs = l.updateMs = have.samples * 1000u / BASS_OUTPUT_RATE;
    g.unlock();
    SDL_PauseAudioDevice(id, 0);
    return succeed();
}

int BASS_Free(void) {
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
    l.streams.clear();
    l.descriptions.clear();
    // Listing devices starts SDL's audio too; it is released even without a device.
    if (l.sdlUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    l.sdlUp = false;
    return id ? succeed() : fail(BASS_ERROR_INIT);
}

int BASS_SetDevice(uint32_t device) {
    Library& l = lib();
    std::lock_guard<std::mutex> g(l.lock);
    if (!l.device) return fail(BASS_ERROR_INIT);
    if (static_cast<int>(device) != l.deviceNumber) return fail(BASS_ERROR_DEVICE);
    return succeed();
}

namespace {
int runDevice(bool run, bool stopChannels) {
    Library& l = lib();
    SDL_AudioDeviceID id;
    {
        std::lock_guard<std::mutex> g(l.lock);
        if (!l.device) return fail(BASS_ERROR_INIT);
        id = l.device;
        if (stopChannels) {
            const Clock::time_point now = Clock::now();
            for (auto& [handle, s] : l.streams) {
                s->hold(now);
                s->playing = false;
            }
        }
    }
    SDL_PauseAudioDevice(id, run ? 0 : 1);
    return succeed();
}
}  // namespace

int BASS_Start(void) { return runDevice(true, false); }
int BASS_Stop(void) { return runDevice(false, true); }
int BASS_Pause(void) { return runDevice(false, false); }

int BASS_SetConfig(uint32_t option, uint32_t value) {
    Library& l = lib();
    std::lock_guard<std::mutex> g(l.lock);
    if (option != BASS_CONFIG_UPDATEPERIOD) return fail(BASS_ERROR_NOTAVAIL);
    if (value < 5 || value > 500) return fail(BASS_ERROR_ILLPARAM);
    l.updateMs = value;  // takes effect at the next BASS_Init
    return succeed();
}

uint32_t BASS_GetConfig(uint32_t option) {
    Library& l = lib();
    std::lock_guard<std::mutex> g(l.lock);
    if (option != BASS_CONFIG_BUFFER && option != BASS_CONFIG_UPDATEPERIOD) {
        fail(BASS_ERROR_NOTAVAIL);
        return ~0u;
    }
    succeed();
    return option == BASS_CONFIG_BUFFER ? l.bufferMs : l.updateMs;
}

uint32_t BASS_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags) {
    Library& l = lib();
    {
        std::lock_guard<std::mutex> g(l.lock);
        if (!l.device) return static_cast<uint32_t>(fail(BASS_ERROR_INIT));
    }
    if (!file) return static_cast<uint32_t>(fail(BASS_ERROR_ILLPARAM));
    std::optional<std::vector<int16_t>> pcm;
    try {
        if (mem) {
            const auto* data = static_cast<const uint8_t*>(file) + offset;
            size_t size = length ? static_cast<size_t>(length) : audio::oggExtent(data);
            pcm = audio::decodeToStereo44100(data, size);
        } else {
            std::vector<uint8_t> bytes;
            if (!readWholeFile(static_cast<const char*>(file), bytes))
                return static_cast<uint32_t>(fail(BASS_ERROR_FILEOPEN));
            if (offset > bytes.size()) return static_cast<uint32_t>(fail(BASS_ERROR_FILEFORM));
            uint64_t size = bytes.size() - offset;
            if (length && length < size) size = length;
            pcm = audio::decodeToStereo44100(bytes.data() + offset, static_cast<size_t>(size));
        }
    } catch (const std::bad_alloc&) {
        return static_cast<uint32_t>(fail(BASS_ERROR_MEM));
    }
    if (!pcm) return static_cast<uint32_t>(fail(BASS_ERROR_FILEFORM));
    auto s = std::make_unique<Stream>();
    s->pcm = std::move(*pcm);
    s->length = s->pcm.size() * 2 & ~(kFrame - 1);
    s->loop = (flags & BASS_SAMPLE_LOOP) != 0;
    if (s->length == 0) return static_cast<uint32_t>(fail(BASS_ERROR_FILEFORM));
    std::lock_guard<std::mutex> g(l.lock);
    uint32_t handle = l.nextHandle++;
    if (l.nextHandle == 0) l.nextHandle = 1;
    l.streams[handle] = std::move(s);
    lastError = BASS_OK;
    return handle;
}

int BASS_StreamFree(uint32_t stream) {
    Library& l = lib();
    std::lock_guard<std::mutex> g(l.lock);
    if (!l.streams.erase(stream)) return fail(BASS_ERROR_HANDLE);
    return succeed();
}

double BASS_ChannelBytes2Seconds(uint32_t stream, uint64_t bytes) {
    return readStream(stream, -1.0,
                      [bytes](const Stream&) { return static_cast<double>(bytes) / (BASS_OUTPUT_RATE * kFrame); });
}

uint64_t BASS_ChannelGetLength(uint32_t stream) {
    return readStream(stream, kNoPosition, [](const Stream& s) { return s.length; });
}

int BASS_ChannelSetPosition(uint32_t stream, uint64_t bytes) {
    Library& l = lib();
    std::lock_guard<std::mutex> g(l.lock);
    Stream* s = findStream(l, stream);
    if (!s) return fail(BASS_ERROR_HANDLE);
    bytes &= ~(kFrame - 1);
    if (bytes >= s->length) return fail(BASS_ERROR_POSITION);
    s->cursor = s->shownStart = bytes;
    s->shownLength = 0;
    return succeed();
}

uint64_t BASS_ChannelGetPosition(uint32_t stream) {
    return readStream(stream, kNoPosition, [](const Stream& s) { return s.position(Clock::now()); });
}

int BASS_ChannelPlay(uint32_t stream, int restart) {
    Library& l = lib();
    std::lock_guard<std::mutex> g(l.lock);
    Stream* s = findStream(l, stream);
    if (!s) return fail(BASS_ERROR_HANDLE);
    if (restart) {
        s->cursor = s->shownStart = 0;
        s->shownLength = 0;
    } else if (!s->loop && s->cursor >= s->length) {
        return succeed();  // an ended stream stays at its end until restarted
    }
    s->playing = true;
    return succeed();
}

int BASS_ChannelPause(uint32_t stream) {
    Library& l = lib();
    std::lock_guard<std::mutex> g(l.lock);
    Stream* s = findStream(l, stream);
    if (!s) return fail(BASS_ERROR_HANDLE);
    if (s->playing) s->hold(Clock::now());
    s->playing = false;
    return succeed();
}

int BASS_ErrorGetCode(void) { return lastError; }

}  // extern "C"
