// The test double's entry points; see bass_double.h for how to drive it.
#include "audio/bass_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Shared by every entry point and touched only with lock held. There is one clock (playing, base,
// since) for all handles, so creating, seeking or playing any stream moves the position every
// other handle reports.
struct State {
    std::mutex lock;
    // The control file as last read, and the stamp it was read at.
    std::map<std::string, std::string> control;
    // -1 means the file was never read and -2 that stat failed, so the first failed stat still
    // clears the map while repeated failures skip the re-read.
    long long controlStamp = -1;
    std::vector<std::string> devices;  // kept so the pointers handed out stay valid
    // A deque keeps earlier strings in place as it grows, and it grows by one on every "*" query
    // without ever shrinking.
    std::deque<std::string> numbered;  // the same for "every number is a device"
    // Valid handles are 1 to this count. Freeing a stream never lowers it, so a freed handle stays
    // known.
    uint32_t handles = 0;
    bool playing = false;
    uint64_t base = 0;  // position when the clock last started or was set
    // When the current running stretch began; only read while playing is true.
    Clock::time_point since;
    // The last call's outcome, as BASS_ErrorGetCode reports it.
    int error = BASS_OK;
    unsigned long long reads = 0;  // position queries so far
    int readsFd = -1;              // where they are counted, once opened
};

// A function-local static is built on first use, with its initialisation guarded by the language.
State& state() {
    static State s;
    return s;
}

// The stamp adds the file size to the modification time in nanoseconds, so a rewrite that changes
// the size is noticed even when the time does not move. Only lines with '=' count: the key ends at
// the first '=', the value (possibly empty, possibly with more '=') follows, and a later duplicate
// key wins.
void readControl(State& s) {
    const char* path = std::getenv("TV_BASS_CONTROL");
    if (!path) {
        s.control.clear();
        return;
    }
    struct stat st {};
    long long stamp = stat(path, &st) == 0
                          ? static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec + st.st_size
                          : -2;
    if (stamp == s.controlStamp) return;
    s.controlStamp = stamp;
    s.control.clear();
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos) s.control[line.substr(0, eq)] = line.substr(eq + 1);
    }
}

// Control-file lines beat the environment. A present but empty value comes back as an empty
// string, which every numeric reader treats as unset, so "KEY=" in the file masks an environment
// value.
std::optional<std::string> setting(State& s, const char* key) {
    readControl(s);
    auto it = s.control.find(key);
    if (it != s.control.end()) return it->second;
    if (const char* v = std::getenv(key)) return std::string(v);
    return std::nullopt;
}

double number(State& s, const char* key, double fallback) {
    auto v = setting(s, key);
    // Text that does not parse gives 0, not the fallback.
    return v && !v->empty() ? std::strtod(v->c_str(), nullptr) : fallback;
}

uint64_t word(State& s, const char* key, uint64_t fallback) {
    auto v = setting(s, key);
    // Base 0 lets "0x..." read as hex and a leading 0 as octal.
    return v && !v->empty() ? std::strtoull(v->c_str(), nullptr, 0) : fallback;
}

void log(State& s, const std::string& line) {
    auto path = setting(s, "TV_BASS_LOG");
    if (!path || path->empty()) return;
    // The file is opened per line, so each line is on disk before the call returns.
    std::ofstream(*path, std::ios::app) << line << '\n';
}

template <typename... A>
std::string words(const char* name, A... args) {
    std::ostringstream out;
    out << name;
    ((out << ' ' << args), ...);
    return out.str();
}

// 44.1 frames a millisecond, rounded to a whole frame, then 4 bytes a frame; e.g. 10.01 ms gives
// 441.441, rounded to 441 frames, which is 1764 bytes.
uint64_t msToBytes(double ms) { return static_cast<uint64_t>(std::llround(ms * 44.1)) * 4; }

uint64_t lengthBytes(State& s) {
    if (auto b = setting(s, "TV_BASS_LENGTH_BYTES"); b && !b->empty()) return std::strtoull(b->c_str(), nullptr, 0);
    // The default 160000 ms gives 7056000 frames, or 28224000 bytes.
    return msToBytes(number(s, "TV_BASS_LENGTH_MS", 160000));
}

uint64_t clockPosition(State& s) {
    uint64_t pos = s.base;
    if (s.playing) {
        double seconds = std::chrono::duration<double>(Clock::now() - s.since).count();
        // Elapsed time is truncated to whole frames; e.g. 2.5 s at speed 1 adds 110250 frames, or
        // 441000 bytes.
        pos += static_cast<uint64_t>(seconds * number(s, "TV_BASS_SPEED", 1) * 44100) * 4;
        // Held: the clock stands at the hold and, once it is lifted, runs on
        // from there as if it had been started anew at the last read.
        if (auto hold = setting(s, "TV_BASS_HOLD_MS"); hold && !hold->empty()) {
            const uint64_t at = msToBytes(std::strtod(hold->c_str(), nullptr));
            // A base already past the hold, for instance after a seek, also snaps back to the
            // hold.
            if (pos >= at) {
                pos = s.base = at;
                s.since = Clock::now();
            }
        }
    }
    uint64_t length = lengthBytes(s);
    // A length of 0 turns wrapping off. Only the answer wraps, not base.
    return length ? pos % length : pos;
}

// Counts a position query in the file named by TV_BASS_READS, with the
// position it answered: a test knows a frame has gone by when the count
// moves, and where the clock stood, without timing anything. Both are
// rewritten in place at a fixed width, so a reader never sees them shrink.
uint64_t countRead(State& s, uint64_t position) {
    // Counted even when no file is named, so the count covers every query, including those for
    // unknown handles.
    ++s.reads;
    if (s.readsFd < 0) {
        auto path = setting(s, "TV_BASS_READS");
        if (!path || path->empty()) return position;
        // The descriptor is opened once and kept, and the path is not looked up again. A failed
        // open leaves -1, so the next query tries again.
        s.readsFd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (s.readsFd < 0) return position;
    }
    char text[48];
    // Two 20-digit fields, a space and a line feed make 42 characters, which fits in 48 with the
    // terminator.
    const int n = std::snprintf(text, sizeof text, "%020llu %020llu\n", s.reads,
                                static_cast<unsigned long long>(position));
    // Writing at offset 0 with pwrite leaves the descriptor's offset alone, so every query
    // overwrites the same 42 bytes.
    const ssize_t written = ::pwrite(s.readsFd, text, static_cast<size_t>(n), 0);
    (void)written;  // a test that finds no count waits and fails on its own
    return position;
}

bool known(State& s, uint32_t handle) { return handle != 0 && handle <= s.handles; }

int result(State& s, bool ok, int code) {
    s.error = ok ? BASS_OK : code;
    return ok ? 1 : 0;
}

}  // namespace

extern "C" {

uint32_t BASS_GetVersion(void) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    log(s, "GetVersion");
    return static_cast<uint32_t>(word(s, "TV_BASS_VERSION", 0x02030000));
}

// A list of "A;B" gives "B" for device 2, and null with BASS_ERROR_DEVICE for device 0 or 3. An
// empty list yields no names, so every device fails.
const char* BASS_GetDeviceDescription(uint32_t device) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    log(s, words("GetDeviceDescription", device));
    auto list = setting(s, "TV_BASS_DEVICES").value_or("double audio device");
    if (list == "*") {
        s.numbered.push_back("double audio device " + std::to_string(device));
        s.error = BASS_OK;
        return s.numbered.back().c_str();
    }
    std::vector<std::string> names;
    std::stringstream in(list);
    std::string name;
    while (std::getline(in, name, ';')) names.push_back(name);
    if (device < 1 || device > names.size()) {
        s.error = BASS_ERROR_DEVICE;
        return nullptr;
    }
    // The vector only grows, and a slot is reassigned only when its name changed, so a repeated
    // query returns the same buffer.
    if (s.devices.size() < names.size()) s.devices.resize(names.size());
    if (s.devices[device - 1] != names[device - 1]) s.devices[device - 1] = names[device - 1];
    s.error = BASS_OK;
    return s.devices[device - 1].c_str();
}

int BASS_Init(int device, uint32_t freq, uint32_t flags, void*, const void*) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    log(s, words("Init", device, freq, flags));
    // The device, rate and flags are only logged, never checked.
    return result(s, number(s, "TV_BASS_INIT", 1) != 0, static_cast<int>(number(s, "TV_BASS_INIT_ERROR", 4)));
}

uint32_t BASS_GetConfig(uint32_t option) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    log(s, words("GetConfig", option));
    s.error = BASS_OK;
    if (option == BASS_CONFIG_BUFFER) return static_cast<uint32_t>(word(s, "TV_BASS_BUFFER_MS", 500));
    if (option == BASS_CONFIG_UPDATEPERIOD) return static_cast<uint32_t>(word(s, "TV_BASS_UPDATE_MS", 100));
    s.error = BASS_ERROR_NOTAVAIL;
    // Any option besides the two above reports NOTAVAIL and all bits set.
    return ~0u;
}

uint32_t BASS_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    log(s, words("StreamCreateFile", mem, mem ? std::string("memory") : std::string(static_cast<const char*>(file)),
                 offset, length, flags));
    // A failure returns 0 without using up a handle number.
    if (!result(s, number(s, "TV_BASS_OPEN", 1) != 0, static_cast<int>(number(s, "TV_BASS_OPEN_ERROR", 5)))) return 0;
    // A new stream stops the shared clock at 0.
    s.playing = false;
    s.base = 0;
    return ++s.handles;
}

uint64_t BASS_ChannelGetLength(uint32_t stream) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    log(s, words("ChannelGetLength", stream));
    if (!result(s, known(s, stream), BASS_ERROR_HANDLE)) return 0;
    return lengthBytes(s);
}

double BASS_ChannelBytes2Seconds(uint32_t stream, uint64_t bytes) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    log(s, words("ChannelBytes2Seconds", stream, bytes));
    if (!result(s, known(s, stream), BASS_ERROR_HANDLE)) return -1.0;
    // 176400 bytes a second is 44100 frames times 4 bytes.
    return static_cast<double>(bytes) / 176400.0;
}

uint64_t BASS_ChannelGetPosition(uint32_t stream) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // Precedence: unknown handle gives 0, then a frozen byte position, then a frozen millisecond
    // one, then the running clock. Every branch goes through countRead, so every query is counted.
    if (!result(s, known(s, stream), BASS_ERROR_HANDLE)) return countRead(s, 0);
    if (auto b = setting(s, "TV_BASS_POSITION_BYTES"); b && !b->empty())
        return countRead(s, std::strtoull(b->c_str(), nullptr, 0));
    if (auto ms = setting(s, "TV_BASS_POSITION_MS"); ms && !ms->empty())
        return countRead(s, msToBytes(std::strtod(ms->c_str(), nullptr)));
    return countRead(s, clockPosition(s));
}

int BASS_ChannelSetPosition(uint32_t stream, uint64_t bytes) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    log(s, words("ChannelSetPosition", stream, bytes));
    if (!result(s, known(s, stream), BASS_ERROR_HANDLE)) return 0;
    // Not wrapped here; the length applies when the position is read. Works while paused too,
    // since since is read only while playing.
    s.base = bytes;
    s.since = Clock::now();
    return 1;
}

int BASS_ChannelPlay(uint32_t stream, int restart) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    log(s, words("ChannelPlay", stream, restart));
    if (!result(s, known(s, stream), BASS_ERROR_HANDLE)) return 0;
    if (restart) s.base = 0;
    // Playing an already playing stream without restart leaves the clock running untouched.
    if (restart || !s.playing) s.since = Clock::now();
    s.playing = true;
    return 1;
}

int BASS_ChannelPause(uint32_t stream) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    log(s, words("ChannelPause", stream));
    if (!result(s, known(s, stream), BASS_ERROR_HANDLE)) return 0;
    // Freezes the clock after the hold and the wrap have applied.
    s.base = clockPosition(s);
    s.playing = false;
    return 1;
}

int BASS_StreamFree(uint32_t stream) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    log(s, words("StreamFree", stream));
    // Only checks the handle; it stays known afterwards.
    return result(s, known(s, stream), BASS_ERROR_HANDLE);
}

// Each generated entry point logs its bare name and always succeeds.
#define TV_DOUBLE_PLAIN(name, ...)            \
    int BASS_##name(__VA_ARGS__) {            \
        State& s = state();                   \
        std::lock_guard<std::mutex> g(s.lock); \
        log(s, #name);                        \
        return result(s, true, BASS_OK);      \
    }
TV_DOUBLE_PLAIN(Free, void)
TV_DOUBLE_PLAIN(Start, void)
TV_DOUBLE_PLAIN(Stop, void)
TV_DOUBLE_PLAIN(Pause, void)
#undef TV_DOUBLE_PLAIN

int BASS_SetDevice(uint32_t device) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    log(s, words("SetDevice", device));
    return result(s, true, BASS_OK);
}

int BASS_SetConfig(uint32_t option, uint32_t value) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    log(s, words("SetConfig", option, value));
    return result(s, true, BASS_OK);
}

// Not logged, and it leaves the stored code as it is.
int BASS_ErrorGetCode(void) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.error;
}

}  // extern "C"
