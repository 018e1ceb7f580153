// How the library numbers the outputs SDL offers: device 1 is the system's
// default output, the outputs SDL lists follow as 2, 3, ... without it.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

namespace audio {

struct Output {
    std::string description;
    // The name the device is opened by; none: the system's default output.
    std::optional<std::string> openName;
};

// SDL's own name for the default output, for a driver that cannot say which
// device that is.
inline constexpr const char* kDefaultOutputName = "System audio output device";
// No machine has more outputs; a driver that lists more is not believed.
inline constexpr std::size_t kMaxOutputs = 64;

// defaultName: the default output's name when SDL can tell it.
std::vector<Output> numberOutputs(const std::optional<std::string>& defaultName, const std::vector<std::string>& listed);

// The SDL calls that list and open outputs. The library makes them through
// one table, so that a test can hand it a machine's outputs of its own making.
struct SdlOutputCalls {
    int (*numAudioDevices)(int iscapture);
    const char* (*audioDeviceName)(int index, int iscapture);
    // None: this SDL cannot name the default output. The name is SDL_malloc'ed.
    int (*defaultAudioInfo)(char** name, SDL_AudioSpec* spec, int iscapture);
    SDL_AudioDeviceID (*openAudioDevice)(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                         SDL_AudioSpec* obtained, int allowedChanges);
};

inline constexpr SdlOutputCalls kSdlOutputCalls = {
    SDL_GetNumAudioDevices, SDL_GetAudioDeviceName,
#if SDL_VERSION_ATLEAST(2, 24, 0)
    SDL_GetDefaultAudioInfo,
#else
    nullptr,
#endif
    SDL_OpenAudioDevice};

// The name the library exports its table by.
inline constexpr const char* kSdlOutputCallsSymbol = "tv_audio_sdl_calls";

// The outputs of SDL's current audio driver (its audio subsystem started).
std::vector<Output> sdlOutputs(const SdlOutputCalls& sdl);

}  // namespace audio
