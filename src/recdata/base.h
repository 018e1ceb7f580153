// One recorded controller event (`Ev`), the event lists the tracks are made
// of, the raw-value encodings of the track data file, and Ev's text form,
// reading, equality and ordering (all on the time alone).
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace recdata::base {

// An event: from ev_time (milliseconds of show time) on, the controller holds ev_value.
struct Ev {
    float ev_time;
    float ev_value;
};

// Equality and ordering look at ev_time alone.
inline bool operator==(const Ev& a, const Ev& b) { return a.ev_time == b.ev_time; }
inline bool operator!=(const Ev& a, const Ev& b) { return !(a == b); }
inline bool operator<(const Ev& a, const Ev& b) { return a.ev_time < b.ev_time; }
inline bool operator>(const Ev& a, const Ev& b) { return b < a; }
inline bool operator<=(const Ev& a, const Ev& b) { return a.ev_time <= b.ev_time; }
inline bool operator>=(const Ev& a, const Ev& b) { return b <= a; }

// Of two equal events the minimum is the first argument and the maximum the
// second (std::max would give the first).
inline const Ev& evMin(const Ev& a, const Ev& b) { return a <= b ? a : b; }
inline const Ev& evMax(const Ev& a, const Ev& b) { return a <= b ? b : a; }

// Text form: "Ev {ev_time = -1039.0, ev_value = 1.0}", in parentheses when
// shown at precedence 11 or higher (as a constructor's argument).
std::string showEv(const Ev& ev, int precedence = 0);
std::ostream& operator<<(std::ostream& out, const Ev& ev);

// Reads exactly the text form: white space between tokens, any number of
// enclosing parentheses, numbers in any decimal or exponent form.
std::optional<Ev> readEv(std::string_view text);

// An event list in recorded order: ev_time never decreases; equal times may follow each other.
using EventList = std::vector<Ev>;
// A track's lists in ascending controller order (controller 0 is the pitch bend).
using ControllerLists = std::vector<std::pair<int, EventList>>;

// Raw values of the track data file: 14-bit pitch bend v for controller 0,
// 7-bit value k for every other controller.
constexpr int maxBendRaw = 16383;
constexpr int maxControllerRaw = 127;
inline int maxRaw(int controller) { return controller == 0 ? maxBendRaw : maxControllerRaw; }
// (v - 8192) / 8192 for the pitch bend (exact), k / 127 rounded to a float otherwise.
float decodeRaw(int controller, int raw);

// Builds a list from the flat arrays the build compiles in.
EventList makeEventList(const float* times, const float* values, std::size_t count);

}  // namespace recdata::base
