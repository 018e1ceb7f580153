// Where a stream is heard: the position the library reports, worked out from
// what the mixer has handed to the device and when.
#pragma once

#include <algorithm>
#include <cstdint>

#include "audio/bass_api.h"

namespace audio {

inline constexpr std::uint64_t kFrame = BASS_BYTES_PER_FRAME;
// Periods SDL asks the driver to queue ahead of what is playing.
inline constexpr std::int64_t kQueuedPeriods = 2;

// What the position of one stream is computed from. Of the frames handed to
// the device, the buffer just filled and the periods queued in the driver
// are still to be heard, less what has played since the last hand-over (at
// most one period: a late hand-over holds the position rather than guess).
struct Timeline {
    std::uint32_t handle = 0;  // 0: the slot holds no stream
    bool loop = false;
    bool running = false;     // the stream is handed to the output from segmentOut on
    std::uint64_t length = 0;      // bytes
    std::uint64_t segmentOut = 0;  // output frame at which the stream's current run starts
    std::uint64_t segmentPos = 0;  // the stream's byte position there (and while held)
    std::uint64_t handed = 0;      // frames handed to the device so far
    std::int64_t handedAt = 0;     // when the last of them was handed, in ns
    std::uint64_t period = 0;      // frames of one hand-over

    std::uint64_t position(std::int64_t now) const {
        if (!running || handed == 0 || length == 0) return segmentPos;
        // Multiplied rather than divided: the show reads this dozens of times a frame.
        const double ns = static_cast<double>(std::clamp<std::int64_t>(now - handedAt, 0, 1000000000));
        const std::int64_t since = std::min(static_cast<std::int64_t>(ns * (BASS_OUTPUT_RATE * 1e-9)), static_cast<std::int64_t>(period));
        const std::int64_t heard = static_cast<std::int64_t>(handed) - (1 + kQueuedPeriods) * static_cast<std::int64_t>(period) + since;
        if (heard <= static_cast<std::int64_t>(segmentOut)) return segmentPos;
        const std::uint64_t pos = segmentPos + (static_cast<std::uint64_t>(heard) - segmentOut) * kFrame;
        if (pos < length) return pos;
        return loop ? pos % length : length;
    }
};

}  // namespace audio
