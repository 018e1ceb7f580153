/*
 * Builds the numbered output list from SDL: sdlOutputs asks SDL, through the given call table, for
 * the default output's name and at most kMaxOutputs listed names, and numberOutputs puts the
 * default first, dropping its repeat from the list.
 */
#include "devices.h"

#include <SDL.h>

#include <algorithm>

namespace audio {

std::vector<Output> numberOutputs(const std::optional<std::string>& defaultName, const std::vector<std::string>& listed) {
    std::vector<Output> outputs;
    if (defaultName)
        outputs.push_back({*defaultName, *defaultName});
    else
        outputs.push_back({kDefaultOutputName, std::nullopt});
    bool defaultSeen = false;
    for (const std::string& name : listed) {
        // Stops once the default and kMaxOutputs listed outputs are in, so at most kMaxOutputs + 1
        // come back.
        if (outputs.size() > kMaxOutputs) break;
        // Only the first equal name is dropped; with no default name known, that is a listed
        // kDefaultOutputName.
        if (!defaultSeen && name == outputs.front().description) {
            defaultSeen = true;
            continue;
        }
        outputs.push_back({name, name});
    }
    return outputs;
}

std::vector<Output> sdlOutputs(const SdlOutputCalls& sdl) {
    std::optional<std::string> defaultName;
    if (sdl.defaultAudioInfo) {
        char* name = nullptr;
        SDL_AudioSpec spec;
        if (sdl.defaultAudioInfo(&name, &spec, 0) == 0 && name) defaultName = std::string(name);
        SDL_free(name);
    }
    std::vector<std::string> listed;
    // A negative count stays negative, so nothing is listed.
    const int n = std::min(sdl.numAudioDevices(0), static_cast<int>(kMaxOutputs));
    for (int i = 0; i < n; ++i)
        if (const char* listedName = sdl.audioDeviceName(i, 0)) listed.emplace_back(listedName);
    // A driver that cannot list its outputs (n < 0) still has its default one.
    if (n == 0 && !defaultName) return {};
    return numberOutputs(defaultName, listed);
}

}  // namespace audio
