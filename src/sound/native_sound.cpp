/*
 * Loads the BASS audio library at run time and keeps the one music stream, and the clock built
 * from it, in namespace-level globals. snd_load_bass checks that the file is a whole shared object
 * of this build's ELF class, opens it with dlopen and fetches each entry point into snd_api. Every
 * other snd_ routine calls through snd_api, so snd_startup must run first. snd_init_device records
 * the latency, and openStream records the stream and its length. The position routines turn the
 * stream's byte position into frames, milliseconds and beats at 44100 frames a second.
 */
#include "sound/native_sound.h"

#include <dlfcn.h>
#include <elf.h>

#include <cmath>
#include <string>

#include "files/demo_path.h"
#include "files/native/input_file.h"
#include "util/exe_path.h"
#include "util/failure.h"

namespace sound::native {

void* snd_library = nullptr;
SndApi snd_api{};
std::uint32_t snd_stream = 0;
std::int32_t snd_num_devices = 0;
std::int32_t snd_last_error = 0;
float snd_buffer_ms = 0.0f;
float snd_update_ms = 0.0f;
std::int32_t snd_latency_samples = 0;
std::int32_t snd_stream_length_ms = 0;

namespace {

constexpr double kMsPerFrame = 0.022675736961451247;     // 1000 / 44100
constexpr double kBeatsPerFrame = 6.424792139077853e-05;  // 170 / 60 / 44100
// Four bytes a frame at 44100 frames a second gives 176.4 bytes a millisecond, matching the >> 2
// in snd_position_samples.
constexpr double kBytesPerMs = 176.4;

// Truncation toward zero into 32 bits; a value out of range (only from a
// misbehaving library) saturates instead of being undefined.
std::int32_t truncInt32(double v) {
    // NaN fails both comparisons and becomes 0. Each bound lies one past its end of the range, so
    // -2147483648.7 still truncates to INT32_MIN.
    if (!(v > -2147483649.0)) return v != v ? 0 : INT32_MIN;
    if (!(v < 2147483648.0)) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

// The demo directory as an absolute path, so the library is never looked
// for through the search path or in the current directory.
std::string libraryDir() {
    std::string dir = files::demo_path::getDemoPath();
    // An empty or relative demo path is replaced by the executable's location.
    if (dir.empty() || dir[0] != '/') dir = util::exe_path::getExeLocation().first;
    return dir;
}

#if __SIZEOF_POINTER__ == 8
using ElfHeader = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
constexpr unsigned char kElfClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
constexpr unsigned char kElfClass = ELFCLASS32;
#endif
// This build's byte order, so a library of the other byte order is refused.
constexpr unsigned char kElfData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// Exactly size bytes at offset, or false.
bool readAt(files::native::InputFile& file, void* to, std::size_t size, std::uint64_t offset) {
    return file.seek(offset) && file.readUpTo(to, size) == static_cast<std::int64_t>(size);
}

bool wholeElf(files::native::InputFile& file, std::uint64_t fileSize) {
    ElfHeader header;
    if (fileSize < sizeof header || !readAt(file, &header, sizeof header, 0)) return false;
    const unsigned char* id = header.e_ident;
    // The magic, class, byte order, version, shared-object type and program header size must all
    // match this build; a file with no program headers is refused.
    if (id[EI_MAG0] != ELFMAG0 || id[EI_MAG1] != ELFMAG1 || id[EI_MAG2] != ELFMAG2 || id[EI_MAG3] != ELFMAG3 ||
        id[EI_CLASS] != kElfClass || id[EI_DATA] != kElfData || id[EI_VERSION] != EV_CURRENT ||
        header.e_type != ET_DYN || header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0)
        return false;
    // Sizes compared by subtraction, so a huge offset cannot wrap round.
    const std::uint64_t tableSize = std::uint64_t{header.e_phnum} * sizeof(ProgramHeader);
    if (header.e_phoff > fileSize || tableSize > fileSize - header.e_phoff) return false;
    for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
        ProgramHeader segment;
        if (!readAt(file, &segment, sizeof segment, header.e_phoff + i * sizeof segment)) return false;
        // Only loadable segments are checked; other segment types may point anywhere.
        if (segment.p_type != PT_LOAD) continue;
        // A segment whose file bytes run past the end of the file means the file was cut short.
        if (segment.p_offset > fileSize || segment.p_filesz > fileSize - segment.p_offset) return false;
    }
    return true;
}

template <typename F>
void fetch(F& slot, const char* name) {
    void* p = dlsym(snd_library, name);
    if (!p) util::fatal(std::string("fatal error while loading bass.dll: entry point ") + name + " missing");
    // Casts the symbol's address to the slot's own function pointer type.
    slot = reinterpret_cast<F>(p);
}

}  // namespace

bool libraryFileWhole(const std::string& path) {
    // Only a regular file opens, without waiting: a FIFO in the library's
    // place cannot hold the start-up.
    files::native::InputFile file;
    std::uint64_t size = 0;
    // Opening, sizing and the ELF check must all succeed; any failure counts as not whole.
    return file.open(path) && file.size(size) && wholeElf(file, size);
}

void snd_load_bass() {
    const std::string path = libraryDir() + kLibraryFile;
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here and not on a
    // later call. RTLD_LOCAL keeps the library's symbols out of the global namespace.
    void* handle = libraryFileWhole(path) ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!handle) util::fatal("fatal error while loading bass.dll");
    snd_library = handle;
    SndApi& a = snd_api;
    // A missing entry point ends the process inside fetch, before any entry point is called.
    fetch(a.BASS_SetDevice, "BASS_SetDevice");
    fetch(a.BASS_Free, "BASS_Free");
    fetch(a.BASS_Start, "BASS_Start");
    fetch(a.BASS_Stop, "BASS_Stop");
    fetch(a.BASS_Pause, "BASS_Pause");
    fetch(a.BASS_SetConfig, "BASS_SetConfig");
    fetch(a.BASS_GetConfig, "BASS_GetConfig");
    fetch(a.BASS_GetVersion, "BASS_GetVersion");
    fetch(a.BASS_GetDeviceDescription, "BASS_GetDeviceDescription");
    fetch(a.BASS_Init, "BASS_Init");
    fetch(a.BASS_StreamCreateFile, "BASS_StreamCreateFile");
    fetch(a.BASS_StreamFree, "BASS_StreamFree");
    fetch(a.BASS_ChannelBytes2Seconds, "BASS_ChannelBytes2Seconds");
    fetch(a.BASS_ChannelGetLength, "BASS_ChannelGetLength");
    fetch(a.BASS_ChannelSetPosition, "BASS_ChannelSetPosition");
    fetch(a.BASS_ChannelGetPosition, "BASS_ChannelGetPosition");
    fetch(a.BASS_ChannelPlay, "BASS_ChannelPlay");
    fetch(a.BASS_ChannelPause, "BASS_ChannelPause");
    fetch(a.BASS_ErrorGetCode, "BASS_ErrorGetCode");
}

int snd_startup() {
    snd_load_bass();
    // Only the high 16 bits are compared. On a mismatch, snd_num_devices keeps its earlier value.
    if ((snd_api.BASS_GetVersion() >> 16) != BASS_INTERFACE_VERSION) return 0;
    std::int32_t count = 0;
    // Devices are numbered from 1. Counting stops at the first device without a description, or at
    // kMaxDevices.
    while (count < kMaxDevices && snd_api.BASS_GetDeviceDescription(static_cast<std::uint32_t>(count) + 1) != nullptr)
        ++count;
    snd_num_devices = count;
    return 1;
}

int snd_device_count() { return snd_num_devices; }

const char* snd_device_name(int device) {
    const char* text = snd_api.BASS_GetDeviceDescription(static_cast<std::uint32_t>(device));
    return text ? text : "";
}

int snd_init_device(int device) {
    // Opens the device at 44100 Hz with flags 0; every clock constant in this file assumes that
    // rate.
    if (!snd_api.BASS_Init(device, 44100, 0, nullptr, nullptr)) {
        snd_last_error = snd_api.BASS_ErrorGetCode();
        return 0;
    }
    snd_buffer_ms = static_cast<float>(snd_api.BASS_GetConfig(BASS_CONFIG_BUFFER));
    snd_update_ms = static_cast<float>(snd_api.BASS_GetConfig(BASS_CONFIG_UPDATEPERIOD));
    // Half the update period in frames. Example: an update period of 100 ms gives 100 * 44100 *
    // 0.0005 = 2205 frames.
    snd_latency_samples = truncInt32(static_cast<double>(snd_update_ms) * 44100 * 0.0005);
    return 1;
}

namespace {
int openStream(int memory, const void* source) {
    // With BASS_SAMPLE_LOOP the stream starts over at its end, so the position clock wraps back to
    // zero.
    snd_stream = snd_api.BASS_StreamCreateFile(memory, source, 0, 0, BASS_SAMPLE_LOOP);
    if (snd_stream == 0) {
        snd_last_error = snd_api.BASS_ErrorGetCode();
        return 0;
    }
    const double seconds =
        snd_api.BASS_ChannelBytes2Seconds(snd_stream, snd_api.BASS_ChannelGetLength(snd_stream));
    snd_stream_length_ms = truncInt32(seconds * 1000);
    return 1;
}
}  // namespace

int snd_open_file(const char* path) { return openStream(0, path); }
int snd_open_memory(const void* data) { return openStream(1, data); }

void snd_play() { snd_api.BASS_ChannelPlay(snd_stream, 0); }
void snd_pause() { snd_api.BASS_ChannelPause(snd_stream); }

int snd_position_samples() {
    const std::uint64_t bytes = snd_api.BASS_ChannelGetPosition(snd_stream);
    // Only the low 32 bits of the byte position count, and dividing by 4 bytes a frame gives
    // frames. Example: 176400 bytes with a latency of 2205 gives 44100 + 2205 = 46305.
    const auto frames = static_cast<std::uint32_t>(bytes) >> 2;
    // 32-bit arithmetic, wrapping rather than undefined on overflow.
    return static_cast<std::int32_t>(frames + static_cast<std::uint32_t>(snd_latency_samples));
}

// Example: 44100 frames give 1000 ms. A float holds whole milliseconds exactly only up to
// 16777216.
float snd_position_ms() { return static_cast<float>(snd_position_samples() * kMsPerFrame); }

int snd_position_ms_int() { return truncInt32(snd_position_samples() * kMsPerFrame); }

double snd_position_sec() { return static_cast<double>(snd_position_samples() / 44100); }

// At 170 beats a minute, 44100 frames give about 2.833 beats.
float snd_position_beats() { return static_cast<float>(snd_position_samples() * kBeatsPerFrame); }

void snd_seek_ms(int ms) {
    // Example: 1000 ms gives 176400 bytes. The offset carries no latency term, while
    // snd_position_samples adds one.
    const std::int64_t bytes = truncInt32(ms * kBytesPerMs);
    snd_api.BASS_ChannelSetPosition(snd_stream, static_cast<std::uint64_t>(bytes));
}

int snd_length_ms() { return snd_stream_length_ms; }

void snd_shutdown() {
    // Frees the stream before the library's own Free, and closes the library last, because every
    // call goes through its entry points.
    if (snd_stream != 0) snd_api.BASS_StreamFree(snd_stream);
    snd_api.BASS_Free();
    if (snd_library) dlclose(snd_library);
    snd_library = nullptr;
}

const char* snd_error_text() {
    switch (snd_last_error) {
        case BASS_OK: return "no error";
        case BASS_ERROR_INIT: return "no audio device initialised";
        case BASS_ERROR_ALREADY: return "the audio device is initialised already";
        case BASS_ERROR_DEVICE: return "no such audio device";
        case BASS_ERROR_DRIVER: return "the audio device cannot be opened";
        case BASS_ERROR_FILEOPEN: return "the file cannot be read";
        case BASS_ERROR_FILEFORM: return "not an Ogg Vorbis file with sound in it";
        case BASS_ERROR_HANDLE: return "no such stream";
        case BASS_ERROR_POSITION: return "position past the end";
        case BASS_ERROR_MEM: return "out of memory";
        case BASS_ERROR_ILLPARAM: return "argument out of range";
        case BASS_ERROR_NOTAVAIL: return "not available";
        case BASS_ERROR_LENGTH: return "it lasts longer than the player can count";
        case BASS_ERROR_LINKS: return "it chains more streams than the player takes";
        case BASS_ERROR_HEADERS: return "its headers are larger than the player takes";
        case BASS_ERROR_RATE: return "its sample rate or channel count is beyond what the player plays in real time";
        case BASS_ERROR_PIECES: return "its pages lie in more scattered pieces than the player takes";
        case BASS_ERROR_BUDGET: return "decoding it would take more memory than the player gives the music";
        // Any code not listed above gets this general text.
        default: return "unknown audio library error";
    }
}

}  // namespace sound::native
