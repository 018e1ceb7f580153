// The audio library's loader and the low-level snd_ routines: the library
// handle, its entry points, the one music stream, and the music clock made
// from the stream's byte position. Main thread only; nothing here is locked.
#pragma once

#include <cstdint>
#include <string>

#include "audio/bass_api.h"

namespace sound::native {

// The entry points, fetched by name in this order.
struct SndApi {
    decltype(&::BASS_SetDevice) BASS_SetDevice;
    decltype(&::BASS_Free) BASS_Free;
    decltype(&::BASS_Start) BASS_Start;
    decltype(&::BASS_Stop) BASS_Stop;
    decltype(&::BASS_Pause) BASS_Pause;
    decltype(&::BASS_SetConfig) BASS_SetConfig;
    decltype(&::BASS_GetConfig) BASS_GetConfig;
    decltype(&::BASS_GetVersion) BASS_GetVersion;
    decltype(&::BASS_GetDeviceDescription) BASS_GetDeviceDescription;
    decltype(&::BASS_Init) BASS_Init;
    decltype(&::BASS_StreamCreateFile) BASS_StreamCreateFile;
    decltype(&::BASS_StreamFree) BASS_StreamFree;
    decltype(&::BASS_ChannelBytes2Seconds) BASS_ChannelBytes2Seconds;
    decltype(&::BASS_ChannelGetLength) BASS_ChannelGetLength;
    decltype(&::BASS_ChannelSetPosition) BASS_ChannelSetPosition;
    decltype(&::BASS_ChannelGetPosition) BASS_ChannelGetPosition;
    decltype(&::BASS_ChannelPlay) BASS_ChannelPlay;
    decltype(&::BASS_ChannelPause) BASS_ChannelPause;
    decltype(&::BASS_ErrorGetCode) BASS_ErrorGetCode;
};

// Devices counted at most: a library that describes every number it is
// asked about must not keep the start-up counting.
inline constexpr std::int32_t kMaxDevices = 256;

// The file name of the library in the demo directory.
inline constexpr const char* kLibraryFile = "libbass.so";

// Whether the file at path is a regular file holding a shared object of
// this program's ELF class whose loadable segments all lie within the file.
// The loader maps segments without looking at the file's size, so a cut-off
// library would end the process with SIGBUS instead of a refusal.
bool libraryFileWhole(const std::string& path);

extern void* snd_library;            // none until snd_load_bass
extern SndApi snd_api;
extern std::uint32_t snd_stream;     // 0: no stream
extern std::int32_t snd_num_devices;
extern std::int32_t snd_last_error;  // kept after a failed initialisation or open
extern float snd_buffer_ms;
extern float snd_update_ms;
extern std::int32_t snd_latency_samples;  // half the update period, in frames
extern std::int32_t snd_stream_length_ms;

// Loads the library from the demo directory and fetches every entry point;
// ends the process with a fatal line when it cannot.
void snd_load_bass();
// Loads the library; 1 and the devices counted when it has the 2.3 interface, else 0.
int snd_startup();
int snd_device_count();
// The device's description, or "" when it has none.
const char* snd_device_name(int device);
int snd_init_device(int device);
int snd_open_file(const char* path);
int snd_open_memory(const void* data);
void snd_play();
void snd_pause();
int snd_position_samples();
float snd_position_ms();  // the music clock
int snd_position_ms_int();
double snd_position_sec();
float snd_position_beats();
void snd_seek_ms(int ms);
int snd_length_ms();
void snd_shutdown();

// What snd_last_error means, for a report of a failed initialisation or open.
const char* snd_error_text();

}  // namespace sound::native
