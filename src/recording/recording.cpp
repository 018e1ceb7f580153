/*
 * Plays the recorded controller tracks against the music clock and keeps the phases of the show's
 * oscillators. Show time is the clock source's reading less musicOffsetMs, read anew on every
 * lookup. Each (track, controller) pair has a cursor in a process-wide cell holding the unread
 * tail of its event list; stepLookup samples and holds from that tail and advance stores the
 * shorter tail back, so no read ever reaches an event before the cursor. Phases live in a second
 * cell, keyed by name, each advanced from its last update time to now.
 */
#include "recording/recording.h"

#include <cmath>

#include "recording/test_clock.h"

namespace recording {

namespace {

float streamClock() { return sound::snd_position_ms(); }

// A function-local static, so the source is set before its first use whatever order statics start
// in; setMusicClock writes through this reference.
testing::MusicClock& clockSource() {
    static testing::MusicClock source = streamClock;
    return source;
}

}  // namespace

// A null clock restores the stream's source, so showTime never calls a null pointer.
void testing::setMusicClock(MusicClock clock) { clockSource() = clock ? clock : streamClock; }

float showTime() { return clockSource()() - musicOffsetMs; }

util::Cell<CursorMap>& trackCursors() {
    // Built once from the track table, one cursor per pair at the start of its list; the map's
    // keys never change after this, which is what lets TrackCursor keep pointers into it.
    static util::Cell<CursorMap> cell([] {
        CursorMap cursors;
        for (const auto& [name, track] : recdata::trackTable()) {
            auto& lists = cursors[name];
            for (const auto& [controller, events] : track) lists.emplace(controller, EventView(events));
        }
        return cursors;
    }());
    return cell;
}

util::Cell<PhaseMap>& phaseTable() {
    static util::Cell<PhaseMap> cell{PhaseMap{}};
    return cell;
}

StepResult stepLookup(float t, EventView list) {
    // With an empty list or the first event still ahead, the value is 0.0 and the list is returned
    // unchanged, so the cursor does not move.
    if (list.empty() || list.first->ev_time > t) return {0.0f, list};
    // Of events sharing a time, the last one reached gives the value; the
    // rest starts at the event returned, so it holds until the next one.
    const Ev* e = list.first;
    while (e + 1 != list.last && !((e + 1)->ev_time > t)) ++e;
    // Example: times 0, 100, 100, 250 and t = 120 stop at the second event at 100; its value is
    // returned and the rest begins there, so a later t = 300 scans only two events.
    return {e->ev_value, EventView(e, list.last)};
}

std::pair<float, EventView> stepLookupPair(float t, EventView list) {
    StepResult r = stepLookup(t, list);
    return {r.value, r.rest};
}

namespace {

// Null when either the track or the controller is absent; otherwise a pointer into the map's node,
// which stays where it is while no entry is erased.
EventView* findCursor(CursorMap& cursors, std::string_view track, int controller) {
    auto lists = cursors.find(track);
    if (lists == cursors.end()) return nullptr;
    auto cursor = lists->second.find(controller);
    if (cursor == lists->second.end()) return nullptr;
    return &cursor->second;
}

// The cursor takes the returned tail, so the next scan starts where this one stopped.
float advance(EventView& cursor, float t) {
    StepResult r = stepLookup(t, cursor);
    cursor = r.rest;
    return r.value;
}

}  // namespace

float trackValue(std::string_view track, int controller) {
    float t = showTime();
    float value = 0.0f;
    // Read, step and write back under one hold of the lock: the same as
    // taking the map and putting the updated one back, without copying it.
    trackCursors().modify([&](CursorMap& cursors) {
        if (EventView* cursor = findCursor(cursors, track, controller)) value = advance(*cursor, t);
    });
    return value;
}

TrackCursor::TrackCursor(std::string_view track, int controller) {
    trackCursors().modify([&](CursorMap& cursors) { cursor_ = findCursor(cursors, track, controller); });
}

float TrackCursor::value() const {
    // A pair the table lacks has nothing to look up, so no clock to read.
    if (!cursor_) return 0.0f;
    float value = 0.0f;
    // The lock stays held while valueLocked reads the clock and advances the shared cursor.
    trackCursors().modify([&](CursorMap&) { value = valueLocked(); });
    return value;
}

float TrackCursor::valueLocked() const {
    if (!cursor_) return 0.0f;
    return advance(*cursor_, showTime());
}

void testing::restartPlayback() {
    trackCursors().modify([](CursorMap& cursors) {
        for (const auto& [name, track] : recdata::trackTable()) {
            // The unchecked dereference relies on trackCursors having made a cursor for every pair
            // of the same table.
            for (const auto& [controller, events] : track) *findCursor(cursors, name, controller) = EventView(events);
        }
    });
    phaseTable().write({});
}

std::vector<float> trackValues(std::string_view track, const std::vector<int>& controllers) {
    std::vector<float> values;
    values.reserve(controllers.size());
    // Each call takes the lock and reads the clock on its own, so the values can come from
    // slightly different times.
    for (int controller : controllers) values.push_back(trackValue(track, controller));
    return values;
}

double phaseAccumulate(std::string_view key, float rate) {
    double phase = 0.0;
    phaseTable().modify([&](PhaseMap& phases) {
        // Time is read inside the lock, so updates to one key are applied in the order their times
        // were read.
        float t = showTime();
        // Cycles per second to cycles per millisecond: a rate of 2 gives 0.002.
        double perMs = static_cast<double>(rate) * 0.001;
        auto entry = phases.find(key);
        if (entry == phases.end()) {
            // As if the phase were 0 at show time 0: at t = 1000 and rate 2 this gives -2.0,
            // stored with t.
            phase = perMs * (0.0 - static_cast<double>(t));
            phases.emplace(std::string(key), std::make_pair(t, phase));
        } else {
            auto& [t0, base] = entry->second;
            // Only the time since the last update is multiplied by the current rate, so a rate
            // change bends the phase without a jump; continuing the example, t = 1500 gives -2.0 +
            // 0.002 × (1000 − 1500) = -3.0.
            phase = base + perMs * (static_cast<double>(t0) - static_cast<double>(t));
            entry->second = {t, phase};
        }
    });
    return phase;
}

float phaseAccumulateF(std::string_view key, float rate) { return static_cast<float>(phaseAccumulate(key, rate)); }

float trackPhase(std::string_view track, std::string_view key, int controller) {
    // A controller at 0.5 holds the phase still; values above and below run it in opposite
    // directions.
    float rate = trackValue(track, controller) - 0.5f;
    return static_cast<float>(phaseAccumulate(key, rate));
}

float knobToRate(float v) {
    // Example: v = 0.5 gives e^0, one cycle per second.
    float exponent = (v - 0.5f) * 5.0f;
    return static_cast<float>(std::exp(static_cast<double>(exponent)));
}

float waveValue(Waveform shape, double x) {
    constexpr double pi = 3.141592653589793;
    // The sine moved from [-1, 1] into [0, 1], one period per unit of x.
    if (shape == Waveform::Sin) return static_cast<float>(0.5 + 0.5 * std::sin(x * 2.0 * pi));
    // Any other shape is the saw: one less the fractional part, so 0.25 gives 0.75, -0.25 gives
    // 0.25, and whole x gives 1.
    return static_cast<float>(1.0 - (x - std::floor(x)));
}

namespace {
// Oscillators that share a key share one phase entry, and each call advances it.
float lfoAt(Waveform shape, float v, std::string_view key) {
    float rate = knobToRate(v);
    double phase = phaseAccumulate(key, rate);
    return waveValue(shape, phase);
}
}  // namespace

float lfoValue(Waveform shape, std::string_view track, int controller) {
    // The track name doubles as the phase key.
    return lfoAt(shape, trackValue(track, controller), track);
}

float lfoValue(Waveform shape, const TrackCursor& rate, std::string_view key) {
    return lfoAt(shape, rate.value(), key);
}

}  // namespace recording
