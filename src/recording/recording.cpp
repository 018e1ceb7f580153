#include "recording/recording.h"

#include <cmath>

#include "recording/test_clock.h"

namespace recording {

namespace {

float streamClock() { return sound::snd_position_ms(); }

testing::MusicClock& clockSource() {
    static testing::MusicClock source = streamClock;
    return source;
}

}  // namespace

void testing::setMusicClock(MusicClock clock) { clockSource() = clock ? clock : streamClock; }

float showTime() { return clockSource()() - musicOffsetMs; }

util::Cell<CursorMap>& trackCursors() {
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
    if (list.empty() || list.first->ev_time > t) return {0.0f, list};
    // Of events sharing a time, the last one reached gives the value; the
    // rest starts at the event returned, so it holds until the next one.
    const Ev* e = list.first;
    while (e + 1 != list.last && !((e + 1)->ev_time > t)) ++e;
    return {e->ev_value, EventView(e, list.last)};
}

std::pair<float, EventView> stepLookupPair(float t, EventView list) {
    StepResult r = stepLookup(t, list);
    return {r.value, r.rest};
}

float trackValue(std::string_view track, int controller) {
    float t = showTime();
    float value = 0.0f;
    // Read, step and write back under one hold of the lock: the same as
    // taking the map and putting the updated one back, without copying it.
    trackCursors().modify([&](CursorMap& cursors) {
        auto lists = cursors.find(track);
        if (lists == cursors.end()) return;
        auto cursor = lists->second.find(controller);
        if (cursor == lists->second.end()) return;
        StepResult r = stepLookup(t, cursor->second);
        cursor->second = r.rest;
        value = r.value;
    });
    return value;
}

std::vector<float> trackValues(std::string_view track, const std::vector<int>& controllers) {
    std::vector<float> values;
    values.reserve(controllers.size());
    for (int controller : controllers) values.push_back(trackValue(track, controller));
    return values;
}

double phaseAccumulate(std::string_view key, float rate) {
    double phase = 0.0;
    phaseTable().modify([&](PhaseMap& phases) {
        float t = showTime();
        double perMs = static_cast<double>(rate) * 0.001;
        auto entry = phases.find(key);
        if (entry == phases.end()) {
            phase = perMs * (0.0 - static_cast<double>(t));
            phases.emplace(std::string(key), std::make_pair(t, phase));
        } else {
            auto& [t0, base] = entry->second;
            phase = base + perMs * (static_cast<double>(t0) - static_cast<double>(t));
            entry->second = {t, phase};
        }
    });
    return phase;
}

float phaseAccumulateF(std::string_view key, float rate) { return static_cast<float>(phaseAccumulate(key, rate)); }

float trackPhase(std::string_view track, std::string_view key, int controller) {
    float rate = trackValue(track, controller) - 0.5f;
    return static_cast<float>(phaseAccumulate(key, rate));
}

float knobToRate(float v) {
    float exponent = (v - 0.5f) * 5.0f;
    return static_cast<float>(std::exp(static_cast<double>(exponent)));
}

float waveValue(Waveform shape, double x) {
    constexpr double pi = 3.141592653589793;
    if (shape == Waveform::Sin) return static_cast<float>(0.5 + 0.5 * std::sin(x * 2.0 * pi));
    return static_cast<float>(1.0 - (x - std::floor(x)));
}

float lfoValue(Waveform shape, std::string_view track, int controller) {
    float v = trackValue(track, controller);
    float rate = knobToRate(v);
    double phase = phaseAccumulate(track, rate);
    return waveValue(shape, phase);
}

}  // namespace recording
