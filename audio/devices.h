// How the library numbers the outputs SDL offers: device 1 is the system's
// default output, the outputs SDL lists follow as 2, 3, ... without it.
#pragma once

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

// The outputs of SDL's current audio driver (its audio subsystem started).
std::vector<Output> sdlOutputs();

}  // namespace audio
