/*
 * Tests the reader of the text track file and the converter that turns such a file into per-track
 * sources. Each line holds track, controller, time and raw, separated by single spaces and ended
 * by a line feed. Every known track and controller needs at least one event, and times may not go
 * back within a list. The tests build the smallest valid file from knownControllers, then put bad
 * lines before it or after it so error line numbers are known. Failures come as FileError with a
 * line and a reason, and the converter is run as a child process.
 */
#include "recdata/trackfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "child.h"

namespace {

using recdata::trackfile::FileError;
using recdata::trackfile::knownControllers;
using recdata::trackfile::readTrackFile;

// One event for every controller of the table: the smallest valid file.
std::string everyList() {
    // One event at 100 ms for every known pair. Controller 0 gets raw 8192, its centre, and the
    // others 64.
    std::string text;
    for (const auto& [track, controllers] : knownControllers())
        for (int c : controllers) text += track + " " + std::to_string(c) + " 100 " + (c == 0 ? "8192" : "64") + "\n";
    return text;
}
// Lines put in front of the valid rest (times up to 100 ms), so their line numbers are known.
std::string withLines(const std::string& lines) { return lines + everyList(); }
// Lines after the valid rest: lists that go on from 100 ms.
std::string afterRest(const std::string& lines) { return everyList() + lines; }
// restLines is the line count of the valid rest, so a bad line appended after it sits on line
// restLines + 1.
const std::size_t restLines = [] {
    std::string rest = everyList();
    return static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n'));
}();

TEST(TrackFile, ReadsEventsInFileOrder) {
    // The nebula 22 line at -1039 comes before the rest's 100 ms event, and the tajak lines follow
    // tajak 0's 100 ms event, so tajak 0 ends with four events.
    std::istringstream in("nebula 22 -1039 125\n" + afterRest("tajak 0 104772 10249\n"
                                                               "tajak 0 104772 10073\n"
                                                               "tajak 0 104780 16383\n"));
    auto table = readTrackFile(in);
    EXPECT_EQ(table.size(), 10u);
    const auto& tajak = table.at("tajak").at(0);
    ASSERT_EQ(tajak.size(), 4u);
    // Equal times stay in file order.
    EXPECT_EQ(tajak[1].time, 104772);
    EXPECT_EQ(tajak[1].raw, 10249);
    EXPECT_EQ(tajak[2].time, 104772);
    EXPECT_EQ(tajak[2].raw, 10073);
    EXPECT_EQ(tajak[3].raw, 16383);
    // nebula 22 has two events, the negative-time one first, just as the file gives them.
    ASSERT_EQ(table.at("nebula").at(22).size(), 2u);
    EXPECT_EQ(table.at("nebula").at(22)[0].time, -1039);
    EXPECT_EQ(table.at("nebula").at(22)[0].raw, 125);
}

TEST(TrackFile, RejectsEachInvalidCase) {
    struct Case {
        std::string text;
        std::size_t line;
        std::string reason;
    } cases[] = {
        {withLines("alma 21 0 1\n"), 1, "unknown track \"alma\""},
        {withLines("blur 0 0 8192\nSpektrum 0 0 8192\n"), 2, "unknown track \"Spektrum\""},
        {withLines("tajak 23 0 1\n"), 1, "track tajak has no controller 23"},
        {withLines("psy15 -28 0 1\n"), 1, "track psy15 has no controller -28"},
        {withLines("finalfade 0 0 16384\n"), 1, "raw value 16384 of controller 0 lies outside 0 to 16383"},
        {withLines("nebula 21 0 128\n"), 1, "raw value 128 of controller 21 lies outside 0 to 127"},
        {withLines("nebula 21 0 -1\n"), 1, "raw value -1 of controller 21 lies outside 0 to 127"},
        {withLines("blur 0 0 99999999999999999999\n"), 1,
         "raw value 9223372036854775807 of controller 0 lies outside 0 to 16383"},
        {withLines("tajak 1 500 3\ntajak 0 400 8192\ntajak 1 499 3\n"), 3,
         "time 499 of tajak 1 is before the previous time 500"},
        // The valid rest starts with blur 0 at 100 ms, before 500.
        {withLines("blur 0 500 8192\n"), 2, "time 100 of blur 0 is before the previous time 500"},
        {withLines("tajak 1 16777217 3\n"), 1, "time 16777217 is not exact as a 32-bit float"},
        {withLines("tajak 1 x 3\n"), 1, "time \"x\" is not a decimal integer"},
        {withLines("tajak 1 +5 3\n"), 1, "time \"+5\" is not a decimal integer"},
        {withLines("tajak one 5 3\n"), 1, "controller \"one\" is not a decimal integer"},
        {withLines("tajak 1 5 3.0\n"), 1, "raw value \"3.0\" is not a decimal integer"},
        {withLines("tajak 1 5\n"), 1, "expected four fields separated by single spaces, got \"tajak 1 5\""},
        {withLines("tajak  1 5 3\n"), 1, "expected four fields separated by single spaces, got \"tajak  1 5 3\""},
        {withLines("tajak 1 5 3 \n"), 1, "expected four fields separated by single spaces, got \"tajak 1 5 3 \""},
        {withLines("tajak 1 5 3\r\n"), 1, "raw value \"3\\x0d\" is not a decimal integer"},
        {withLines("\n"), 1, "expected four fields separated by single spaces, got \"\""},
        {afterRest("tajak 1 5000 3"), restLines + 1, "the last line does not end in a line feed"},
        {"", 1, "no events for blur 0"},
        {"blur 0 5 8192\n", 2, "no events for blur 1"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        try {
            // Reaching the next line means the text was accepted, and only its first 40 characters
            // are shown.
            readTrackFile(in);
            ADD_FAILURE() << "accepted: " << c.text.substr(0, 40);
        } catch (const FileError& e) {
            // Among the cases, a raw too large for 64 bits is reported as the largest signed
            // 64-bit value, and a carriage return stays in the raw field and is shown as \x0d.
            EXPECT_EQ(e.line, c.line) << c.reason;
            EXPECT_EQ(e.reason, c.reason);
            EXPECT_EQ(std::string(e.what()), "line " + std::to_string(c.line) + ": " + c.reason);
        }
    }
}

// The build's converter: an invalid file stops it with "file:line: reason"
// on standard error and status 1, and writes nothing.
TEST(TrackConverter, FailsTheBuildOnAnInvalidFile) {
    testsupport::TempDir dir;
    dir.write("tracks.txt", withLines("blur 0 10 8192\nblur 0 20 16384\n"));
    auto r = testsupport::run({TRACKS_CONVERT, dir.file("tracks.txt"), dir.file("out")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, dir.file("tracks.txt") + ":2: raw value 16384 of controller 0 lies outside 0 to 16383\n");
    EXPECT_EQ(r.out, "");
    // ls of a missing or empty directory prints nothing to standard output, so a count of 0 means
    // no output was written.
    auto none = testsupport::run({"/bin/sh", "-c", "ls '" + dir.file("out") + "' 2>/dev/null | wc -l"});
    EXPECT_EQ(none.out, "0\n");
}

TEST(TrackConverter, WritesOneSourceATrack) {
    testsupport::TempDir dir;
    // finalfade 0 ends with three events: the rest's 100 ms one and the two appended.
    dir.write("tracks.txt", afterRest("finalfade 0 2024 8248\nfinalfade 0 2033 8376\n"));
    auto r = testsupport::run({TRACKS_CONVERT, dir.file("tracks.txt"), dir.file("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string source = testsupport::readFile(dir.file("out/finalfade.cpp"));
    // Exact literals of the decoded values, flat arrays, the module's definitions.
    EXPECT_NE(source.find("const float times0[] = {\n    100.0f, 2024.0f, 2033.0f,\n};"), std::string::npos) << source;
    // The values are raws 8192, 8248 and 8376 decoded: 0, 56/8192 = 6.8359375e-3 and 184/8192 =
    // 0.0224609375, printed as 2.2460938e-2.
    EXPECT_NE(source.find("const float values0[] = {\n    0.0f, 6.8359375e-3f, 2.2460938e-2f,\n};"),
              std::string::npos)
        << source;
    EXPECT_NE(source.find("const char* const name = \"finalfade\";"), std::string::npos);
    // The trailing 3 is the event count of the flat arrays.
    EXPECT_NE(source.find("{0, base::makeEventList(times0, values0, 3)},"), std::string::npos);
}

}  // namespace
