// The track data file: one event a line, "track controller time raw", lists in
// time order. Reads and checks it against the ten tracks and their controllers;
// the build's converter turns what it reads into the compiled track table.
#pragma once

#include <cstddef>
#include <istream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace recdata::trackfile {

// Every track the table holds and its controllers, in ascending order.
const std::map<std::string, std::vector<int>>& knownControllers();

// One event as the file gives it: whole milliseconds and the raw value.
struct RawEvent {
    int time;
    int raw;
};
using RawTable = std::map<std::string, std::map<int, std::vector<RawEvent>>>;

// Why the file is invalid and the line (1-based) it shows at; text "line N: reason".
struct FileError : std::runtime_error {
    FileError(std::size_t line, const std::string& reason);
    std::size_t line;
    std::string reason;
};

// Reads the whole file. Throws FileError on the first invalid line, and when a
// controller of the table has no events at all (reported at the line after the last).
RawTable readTrackFile(std::istream& in);

}  // namespace recdata::trackfile
