// The sound layer as the rest of the program sees it: device set-up, the
// looping music stream, and the music clock in show time (music time less
// the show-time offset). Each operation is one call of a snd_ routine.
#pragma once

#include <string>
#include <vector>

#include "sound/native_sound.h"
#include "util/cell.h"

namespace sound {

// The music clock in milliseconds (32-bit float), for the track layer and the frames.
using native::snd_position_ms;
// The low-level routines the show's start-up calls directly.
using native::snd_device_name;
using native::snd_error_text;
using native::snd_init_device;
using native::snd_startup;

// Show time is music time less this many milliseconds.
inline constexpr int showTimeOffsetMs = 1412;

bool soundStartup();
int soundDeviceCount();
// 1 to soundDeviceCount, empty when there is no device.
std::vector<int> soundDeviceNumbers();
std::string soundDeviceName(int device);
bool soundInitDevice(int device);
int soundOpenFile(const char* path);
bool soundOpenFileNamed(const std::string& path);
bool soundOpenMemory(const void* data);
void soundPlay();
void soundPause();

// Pauses the music around the operation; its result is dropped.
template <typename F>
void withSoundPaused(F&& operation) {
    soundPause();
    static_cast<void>(operation());
    soundPlay();
}

void soundSeekMs(int ms);
// Show time in milliseconds.
float soundPositionMs();
int soundPositionMsInt();
int soundLengthMs();
void soundShutdown();

// Created holding 0.0 on first use; nothing writes it.
util::Cell<float>& soundTimeVar();
float readSoundTime();
float soundTimeSeconds();
// Rounded to the nearest integer, halves to even.
int soundTimeWhole();

}  // namespace sound
