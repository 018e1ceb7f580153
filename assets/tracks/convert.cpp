// Turns the track data file into C++: one source a track, defining the track
// module's name and its lists as flat arrays of times and values. An invalid
// file stops the build with "file:line: reason".
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "recdata/base.h"
#include "recdata/trackfile.h"
#include "util/shortest.h"

namespace {

using recdata::trackfile::RawEvent;

// Shortest round-trip digits read back as the same float, so the literal is exact.
std::string literal(float x) { return util::showFloat(x) + "f"; }

// Writes one `const float` array, twelve literals to a line, each followed by a comma. For
// example, 13 events give one line of 12 values and a second line holding the 13th.
template <typename F>
void writeArray(std::ostream& out, const std::string& name, const std::vector<RawEvent>& events, F value) {
    out << "const float " << name << "[] = {";
    for (std::size_t i = 0; i < events.size(); ++i) {
        // A new indented line starts whenever i is a multiple of 12 (i = 0, 12, 24, ...);
        // otherwise a single space separates the literals.
        out << (i % 12 == 0 ? "\n    " : " ") << literal(value(events[i])) << ",";
    }
    out << "\n};\n";
}

// Walks the lists twice. The first pass defines the arrays times<N> and values<N> inside an
// anonymous namespace. The second pass names those same arrays in controllers(). The std::map
// visits controllers in ascending order both times, so the array names and the entries line up.
std::string trackSource(const std::string& track, const std::map<int, std::vector<RawEvent>>& lists) {
    std::ostringstream out;
    out << "// Made by the build from the track data file.\n"
        << "#include \"recdata/" << track << ".h\"\n\n"
        << "namespace recdata::" << track << " {\n"
        << "namespace {\n\n";
    for (const auto& [controller, events] : lists) {
        std::string suffix = std::to_string(controller);
        writeArray(out, "times" + suffix, events,
                   [](const RawEvent& e) { return static_cast<float>(e.time); });
        // A structured binding can't be captured directly before C++20, so the controller number
        // is copied into the lambda.
        writeArray(out, "values" + suffix, events, [controller = controller](const RawEvent& e) {
            return recdata::base::decodeRaw(controller, e.raw);
        });
        out << "\n";
    }
    out << "}  // namespace\n\n"
        << "const char* const name = \"" << track << "\";\n\n"
        << "base::ControllerLists controllers() {\n"
        << "    return {\n";
    for (const auto& [controller, events] : lists) {
        std::string suffix = std::to_string(controller);
        // The length passed to makeEventList is events.size(), the same count written into both
        // arrays by the first pass.
        out << "        {" << controller << ", base::makeEventList(times" << suffix << ", values" << suffix
            << ", " << events.size() << ")},\n";
    }
    out << "    };\n}\n\n}  // namespace recdata::" << track << "\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tracks_convert <track data file> <output folder>\n";
        return 2;
    }
    std::string input = argv[1];
    std::filesystem::path outDir = argv[2];
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::cerr << input << ": cannot open the track data file\n";
        return 1;
    }
    recdata::trackfile::RawTable table;
    try {
        // A FileError carries the line number and the reason, which are printed as "file:line:
        // reason".
        table = recdata::trackfile::readTrackFile(in);
    } catch (const recdata::trackfile::FileError& e) {
        std::cerr << input << ":" << e.line << ": " << e.reason << "\n";
        return 1;
    }
    std::filesystem::create_directories(outDir);
    for (const auto& [track, lists] : table) {
        std::filesystem::path path = outDir / (track + ".cpp");
        // Truncating means a rerun replaces the old output instead of adding to it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << trackSource(track, lists);
        // Checking after the flush catches both a file that failed to open and a failed write.
        if (!out.flush()) {
            std::cerr << path.string() << ": cannot write\n";
            return 1;
        }
    }
    return 0;
}
