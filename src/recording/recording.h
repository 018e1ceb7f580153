// Playback of the recorded tracks at the current show time and the show's
// low-frequency oscillators. Owns the forward-only playback cursors (one per
// track and controller) and the phase table, both process-wide cells.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recdata/recdata.h"
#include "sound/sound.h"
#include "util/cell.h"

namespace recording {

using recdata::base::Ev;

// Milliseconds of music before show time 0, as a float.
constexpr float musicOffsetMs = static_cast<float>(sound::showTimeOffsetMs);

// The remaining part of a recorded event list: a tail of a list of the track
// table, which lives as long as the process, so a view costs no copy.
struct EventView {
    const Ev* first = nullptr;
    const Ev* last = nullptr;  // one past the end

    EventView() = default;
    EventView(const Ev* f, const Ev* l) : first(f), last(l) {}
    explicit EventView(const recdata::EventList& list) : first(list.data()), last(list.data() + list.size()) {}
    bool empty() const { return first == last; }
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
};

// Track name to controller number to that pair's remaining events.
using CursorMap = std::map<std::string, std::map<int, EventView>, std::less<>>;
// Phase key to (show time of the last update, phase).
using PhaseMap = std::map<std::string, std::pair<float, double>, std::less<>>;

enum class Waveform { Sin, Saw };

// Created on first use: every cursor at the start of its list.
util::Cell<CursorMap>& trackCursors();
// Created on first use, empty.
util::Cell<PhaseMap>& phaseTable();

// Music position in milliseconds less musicOffsetMs, in 32-bit floats.
float showTime();

struct StepResult {
    float value;
    EventView rest;
};

// Sample and hold: the value of the last event not later than t (0.0 before
// the first), and the list from that event on.
StepResult stepLookup(float t, EventView list);
// The same, as one pair value.
std::pair<float, EventView> stepLookupPair(float t, EventView list);

// The controller's value now; 0.0 for a pair the table lacks or before its
// first event. Advances the pair's cursor, never back.
float trackValue(std::string_view track, int controller);
// trackValue of each controller in order, each reading the clock itself.
std::vector<float> trackValues(std::string_view track, const std::vector<int>& controllers);

// One (track, controller) pair's cursor, found in the cursor map once. The
// map's shape is fixed when it is made (no pair is ever added or removed), so
// the place found stays valid for the whole run and a lookup through it skips
// the finds by name. A pair the table lacks reads 0.0.
class TrackCursor {
public:
    TrackCursor() = default;  // a pair the table lacks
    TrackCursor(std::string_view track, int controller);
    // trackValue of the pair: reads the clock itself and advances the cursor.
    float value() const;

private:
    template <std::size_t N>
    friend class TrackCursors;
    // value() for a caller that already holds the cursor map's lock.
    float valueLocked() const;
    EventView* cursor_ = nullptr;
};

// Several controllers of one track, read in order as trackValues reads them.
template <std::size_t N>
class TrackCursors {
public:
    TrackCursors(std::string_view track, const int (&controllers)[N]) {
        for (std::size_t i = 0; i < N; ++i) cursors_[i] = TrackCursor(track, controllers[i]);
    }
    // Under one hold of the cursor map's lock; each value still reads the clock itself.
    std::array<float, N> values() const {
        std::array<float, N> v{};
        trackCursors().modify([&](CursorMap&) {
            for (std::size_t i = 0; i < N; ++i) v[i] = cursors_[i].valueLocked();
        });
        return v;
    }

private:
    std::array<TrackCursor, N> cursors_{};
};

// The key's phase advanced from its last update to now at rate cycles per
// second; the phase falls as time rises. A new key starts as if set to 0 at time 0.
double phaseAccumulate(std::string_view key, float rate);
// phaseAccumulate rounded to a 32-bit float.
float phaseAccumulateF(std::string_view key, float rate);
// The phase of key at the rate trackValue(track, controller) - 0.5, rounded to 32 bits.
float trackPhase(std::string_view track, std::string_view key, int controller);

// e^((v - 0.5) * 5): a controller value 0..1 as a rate of 0.082 to 12.18 cycles per second.
float knobToRate(float v);
// The oscillator shape at phase x, in [0, 1].
float waveValue(Waveform shape, double x);
// The oscillator of a track: its controller sets the rate, the track name keys the phase.
float lfoValue(Waveform shape, std::string_view track, int controller);
// The same with the rate's cursor found beforehand; key is the track's name.
float lfoValue(Waveform shape, const TrackCursor& rate, std::string_view key);

// Takes anything and does nothing.
template <typename T>
void discard(const T&) {}

}  // namespace recording
