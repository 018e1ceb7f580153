/*
 * Parses the track data file line by line into raw events grouped by track and controller. Each
 * line must have exactly four single-space fields, naming a known track and controller, a time
 * within float-exact range and a raw value within that controller's range. The first bad field, a
 * time earlier than the list's last one, or a final line without a line feed throws a FileError
 * naming the line. After the last line, every known controller must have at least one event.
 */
#include "recdata/trackfile.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

#include "recdata/base.h"

namespace recdata::trackfile {

const std::map<std::string, std::vector<int>>& knownControllers() {
    // Each controller list must stay ascending because readTrackFile searches it with
    // binary_search.
    static const std::map<std::string, std::vector<int>> table = {
        {"spektrum", {0, 1, 21, 22, 23, 29, 30, 31}},
        {"nebula", {1, 21, 22, 23, 24, 27, 28, 29, 30, 31}},
        {"psy02", {0, 1, 21, 22, 23, 24, 27, 28, 29, 30, 36}},
        {"psy15", {27, 28, 29, 30}},
        {"blur", {0, 1, 21, 29}},
        {"moirezaj1", {0, 1, 28, 36}},
        {"moirezaj2", {0, 1, 28, 36}},
        {"tajak", {0, 1, 36}},
        {"endscreen", {21, 28}},
        {"finalfade", {0}},
    };
    return table;
}

FileError::FileError(std::size_t line, const std::string& reason)
    : std::runtime_error("line " + std::to_string(line) + ": " + reason), line(line), reason(reason) {}

namespace {

// Times beyond 2^24 ms would not be exact as a 32-bit float.
constexpr int maxTimeMagnitude = 1 << 24;

// A decimal integer: digits with an optional leading minus sign. Numbers too
// large for 64 bits saturate, so the range checks report them as out of range.
std::optional<long long> decimal(std::string_view s) {
    // A leading plus sign or space is rejected, and a lone minus sign fails the next check.
    std::size_t digitsAt = (!s.empty() && s[0] == '-') ? 1 : 0;
    if (s.size() == digitsAt) return std::nullopt;
    for (std::size_t i = digitsAt; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
    long long value = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), value);
    // Input such as 99999999999999999999 saturates to the maximum, which the range checks then
    // reject.
    if (res.ec == std::errc::result_out_of_range)
        return digitsAt ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    return value;
}

// Bytes outside printable ASCII become a backslash, x and two lowercase hex digits, so the
// carriage return of a CRLF line end shows as \x0d.
std::string printable(std::string_view s) {
    std::string out;
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f) {
            out += c;
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

}  // namespace

RawTable readTrackFile(std::istream& in) {
    const auto& known = knownControllers();
    RawTable table;
    std::size_t lineNo = 0;
    std::string line;
    while (std::getline(in, line)) {
        ++lineNo;
        // getline sets eof only when input ended before a line feed, so a final line without one
        // is rejected.
        if (in.eof()) throw FileError(lineNo, "the last line does not end in a line feed");

        std::vector<std::string_view> fields;
        std::string_view rest(line);
        for (;;) {
            // Every single space splits, so a double space gives an empty field and a trailing
            // space an extra one; both fail the count or number checks.
            auto space = rest.find(' ');
            fields.push_back(rest.substr(0, space));
            if (space == std::string_view::npos) break;
            rest.remove_prefix(space + 1);
        }
        if (fields.size() != 4)
            throw FileError(lineNo, "expected four fields separated by single spaces, got \"" +
                                        printable(line) + "\"");

        std::string track(fields[0]);
        auto knownTrack = known.find(track);
        if (knownTrack == known.end())
            throw FileError(lineNo, "unknown track \"" + printable(track) + "\"");

        auto controller = decimal(fields[1]);
        if (!controller)
            throw FileError(lineNo, "controller \"" + printable(fields[1]) + "\" is not a decimal integer");
        const auto& controllers = knownTrack->second;
        if (!std::binary_search(controllers.begin(), controllers.end(), *controller))
            throw FileError(lineNo, "track " + track + " has no controller " + std::to_string(*controller));

        auto time = decimal(fields[2]);
        if (!time)
            throw FileError(lineNo, "time \"" + printable(fields[2]) + "\" is not a decimal integer");
        // Both bounds are inclusive: 16777216 passes and 16777217 fails.
        if (*time > maxTimeMagnitude || *time < -maxTimeMagnitude)
            throw FileError(lineNo, "time " + std::to_string(*time) + " is not exact as a 32-bit float");

        auto raw = decimal(fields[3]);
        // The cast is exact because the controller has already matched a known one. The limit is
        // 16383 for controller 0 and 127 otherwise.
        int maxRaw = base::maxRaw(static_cast<int>(*controller));
        if (!raw)
            throw FileError(lineNo, "raw value \"" + printable(fields[3]) + "\" is not a decimal integer");
        if (*raw < 0 || *raw > maxRaw)
            throw FileError(lineNo, "raw value " + std::to_string(*raw) + " of controller " +
                                        std::to_string(*controller) + " lies outside 0 to " +
                                        std::to_string(maxRaw));

        // operator[] creates the track and controller lists on first use. Order is checked only
        // within one list, and equal times are allowed.
        auto& list = table[track][static_cast<int>(*controller)];
        if (!list.empty() && *time < list.back().time)
            throw FileError(lineNo, "time " + std::to_string(*time) + " of " + track + " " +
                                        std::to_string(*controller) + " is before the previous time " +
                                        std::to_string(list.back().time));
        list.push_back(RawEvent{static_cast<int>(*time), static_cast<int>(*raw)});
    }
    // bad() separates a read failure from the ordinary end of input.
    if (in.bad()) throw FileError(lineNo + 1, "the file could not be read");

    for (const auto& [track, controllers] : known)
        for (int controller : controllers) {
            auto t = table.find(track);
            if (t == table.end() || t->second.count(controller) == 0)
                throw FileError(lineNo + 1, "no events for " + track + " " + std::to_string(controller));
        }
    return table;
}

}  // namespace recdata::trackfile
