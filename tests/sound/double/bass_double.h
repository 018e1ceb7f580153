// A stand-in for the audio library, for tests: built as libbass.so in
// TARVELON_BASS_DOUBLE_DIR (link the CMake target bass_double_control to get
// the macro and the build dependency). It plays nothing; what it reports is
// set through settings read anew at every call.
//
// Using it:
//  - in the test process: point the demo directory at it before the sound
//    layer loads, files::demo_path::demoPathVar().write(TARVELON_BASS_DOUBLE_DIR);
//  - for a child program: copy TARVELON_BASS_DOUBLE_DIR "libbass.so" into the
//    child's demo directory and pass the settings in its environment.
//
// Settings: environment variables, or lines KEY=VALUE in the file named by
// TV_BASS_CONTROL (re-read whenever the file changes; its lines win over the
// environment, so a running program can be steered). Unset means the default.
//   TV_BASS_VERSION       version word (C notation, 0x...)        default 0x02030000
//   TV_BASS_DEVICES       descriptions of devices 1, 2, ... separated by ';';
//                         empty: no device; "*": every number is a
//                         device, "double audio device N"          default "double audio device"
//   TV_BASS_INIT          0: BASS_Init fails                       default 1
//   TV_BASS_INIT_ERROR    the error code of that failure            default 4
//   TV_BASS_BUFFER_MS     BASS_GetConfig(0)                         default 500
//   TV_BASS_UPDATE_MS     BASS_GetConfig(1); the layer adds half of
//                         it to every position (0: no offset)       default 100
//   TV_BASS_OPEN          0: stream creation fails                  default 1
//   TV_BASS_OPEN_ERROR    the error code of that failure            default 5
//   TV_BASS_LENGTH_MS     stream length (or TV_BASS_LENGTH_BYTES)   default 160000
//   TV_BASS_POSITION_BYTES  frozen position, returned as given (64 bits)
//   TV_BASS_POSITION_MS     frozen position in milliseconds of music
//                           (rounded to whole frames)
//   TV_BASS_SPEED         without a frozen position, the position runs
//                         from play at this multiple of real time, stops
//                         on pause, is set by seeking and wraps at the
//                         length                                    default 1
//   TV_BASS_HOLD_MS       the running clock goes no further than this
//                         many milliseconds of music while it is set;
//                         once it is unset ("TV_BASS_HOLD_MS=" in the
//                         control file) the clock runs on from there
//   TV_BASS_LOG           file to which every call except the position
//                         query appends one line: the entry point's name
//                         without "BASS_" and its arguments, e.g.
//                         "Init 1 44100 0", "StreamCreateFile 0 /d/zaj2.ogg 0 0 4",
//                         "ChannelSetPosition 1 176", "ChannelPlay 1 0".
//   TV_BASS_READS         file holding the number of position queries so
//                         far and the position in bytes the last one
//                         answered (20 digits each, a space between, a line
//                         feed; rewritten in place)
// Stream handles count from 1. Length and position of a handle that was not
// returned are 0, as with the real library. What the sound layer reports at a
// frozen byte position p: frames = (p mod 2^32) / 4 + TV_BASS_UPDATE_MS * 22.05
// (truncated), snd_position_ms = frames * 1000 / 44100; so with
// TV_BASS_UPDATE_MS=0 and TV_BASS_POSITION_MS=m (m a multiple of 10) the
// music clock reads exactly m, and show time m - 1412.
#pragma once

#include <string>

namespace bassdouble {

inline std::string libraryPath() { return std::string(TARVELON_BASS_DOUBLE_DIR) + "libbass.so"; }

}  // namespace bassdouble
