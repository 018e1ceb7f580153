/*
 * Forwards each sound operation to the matching snd_ routine, turning int results into bool where
 * callers want one. It moves the music clock into show time by subtracting showTimeOffsetMs.
 */
#include "sound/sound.h"

#include <cmath>

namespace sound {

using namespace native;

bool soundStartup() { return snd_startup() != 0; }

int soundDeviceCount() { return snd_device_count(); }

std::vector<int> soundDeviceNumbers() {
    std::vector<int> numbers;
    // Calls soundDeviceCount again on every pass; three devices give {1, 2, 3}.
    for (int d = 1; d <= soundDeviceCount(); ++d) numbers.push_back(d);
    return numbers;
}

std::string soundDeviceName(int device) { return snd_device_name(device); }

bool soundInitDevice(int device) { return snd_init_device(device) != 0; }

int soundOpenFile(const char* path) { return snd_open_file(path); }

bool soundOpenFileNamed(const std::string& path) { return snd_open_file(path.c_str()) != 0; }

bool soundOpenMemory(const void* data) { return snd_open_memory(data) != 0; }

void soundPlay() { snd_play(); }

void soundPause() { snd_pause(); }

void soundSeekMs(int ms) { snd_seek_ms(ms); }

// Music at 2412 ms reads as show time 1000 ms. During the first 1412 ms of music the result is
// negative.
float soundPositionMs() { return snd_position_ms() - static_cast<float>(showTimeOffsetMs); }

int soundPositionMsInt() { return snd_position_ms_int() - showTimeOffsetMs; }

int soundLengthMs() { return snd_length_ms(); }

void soundShutdown() { snd_shutdown(); }

util::Cell<float>& soundTimeVar() {
    static util::Cell<float> cell{0.0f};
    return cell;
}

float readSoundTime() { return soundTimeVar().read(); }

float soundTimeSeconds() { return readSoundTime() * 0.001f; }

// Example: 2.5 rounds to 2 and 3.5 rounds to 4.
int soundTimeWhole() { return static_cast<int>(std::nearbyint(readSoundTime())); }

}  // namespace sound
