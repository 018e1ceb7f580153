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
        if (outputs.size() > kMaxOutputs) break;
        if (!defaultSeen && name == outputs.front().description) {
            defaultSeen = true;
            continue;
        }
        outputs.push_back({name, name});
    }
    return outputs;
}

std::vector<Output> sdlOutputs() {
    std::optional<std::string> defaultName;
#if SDL_VERSION_ATLEAST(2, 24, 0)
    char* name = nullptr;
    SDL_AudioSpec spec;
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) defaultName = std::string(name);
    SDL_free(name);
#endif
    std::vector<std::string> listed;
    const int n = std::min(SDL_GetNumAudioDevices(0), static_cast<int>(kMaxOutputs));
    for (int i = 0; i < n; ++i)
        if (const char* listedName = SDL_GetAudioDeviceName(i, 0)) listed.emplace_back(listedName);
    // A driver that cannot list its outputs (n < 0) still has its default one.
    if (n == 0 && !defaultName) return {};
    return numberOutputs(defaultName, listed);
}

}  // namespace audio
