// The shipped track table against everything known of the recorded data.
#include "recdata/recdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>

#include "child.h"
#include "recdata/trackfile.h"

namespace {

using recdata::Ev;
using recdata::EventList;
using recdata::trackTable;

// The raw value an event's value encodes; -1 when it encodes none.
int rawOf(int controller, float value) {
    // Controller 0 is centred: value v scales to v*8192+8192, so v = 0.2296142578125 gives 10073.
    // Other controllers scale by 127, so 82/127 gives 82.
    double scaled = controller == 0 ? value * 8192.0 + 8192.0 : value * 127.0;
    long raw = std::lround(scaled);
    // Rounding alone would accept any value. Decoding the rounded raw must give back exactly the
    // stored float, so a value lying between two raws gives -1, as does a raw outside 0 to maxRaw.
    if (raw < 0 || raw > recdata::base::maxRaw(controller)) return -1;
    return recdata::base::decodeRaw(controller, static_cast<int>(raw)) == value ? static_cast<int>(raw) : -1;
}

// at() throws for a missing track or controller, so a test that names an absent list fails instead
// of reading nothing.
const EventList& list(const std::string& track, int controller) { return trackTable().at(track).at(controller); }

// One row per track: each controller with its event count, the track's total, and the earliest
// first time and latest last time over all its lists, in milliseconds.
struct Expected {
    const char* track;
    std::vector<std::pair<int, std::size_t>> counts;  // controller, events
    std::size_t events;
    float first, last;
};
// The per-controller counts sum to each row's total, for example spektrum's eight lists sum to
// 15521. The ten totals sum to the 89470 checked below.
const Expected expected[] = {
    {"spektrum", {{0, 9728}, {1, 519}, {21, 1750}, {22, 375}, {23, 3}, {29, 1508}, {30, 1615}, {31, 23}}, 15521, -734,
     133217},
    {"nebula",
     {{1, 42}, {21, 2402}, {22, 812}, {23, 645}, {24, 10}, {27, 11}, {28, 4086}, {29, 21}, {30, 10}, {31, 2}},
     8041, -1039, 135562},
    {"psy02",
     {{0, 6212}, {1, 1274}, {21, 15}, {22, 165}, {23, 38}, {24, 5}, {27, 5}, {28, 819}, {29, 2077}, {30, 24}, {36, 4}},
     10638, 250, 134926},
    {"psy15", {{27, 167}, {28, 3207}, {29, 4624}, {30, 1}}, 7999, 267, 130389},
    {"blur", {{0, 4181}, {1, 5}, {21, 21}, {29, 23}}, 4230, 416, 135845},
    {"moirezaj1", {{0, 6488}, {1, 5859}, {28, 4215}, {36, 641}}, 17203, -663, 135058},
    {"moirezaj2", {{0, 7777}, {1, 6306}, {28, 4134}, {36, 536}}, 18753, -438, 134515},
    {"tajak", {{0, 1259}, {1, 721}, {36, 16}}, 1996, 89530, 127995},
    {"endscreen", {{21, 478}, {28, 564}}, 1042, 131826, 151651},
    {"finalfade", {{0, 4047}}, 4047, 2024, 134813},
};

TEST(TrackTable, HoldsTheTenTracksWithTheirControllersAndCounts) {
    const auto& table = trackTable();
    // Exactly ten tracks, and a name outside the table such as alma has no entry.
    EXPECT_EQ(table.size(), 10u);
    EXPECT_EQ(table.count("alma"), 0u);
    // A second call returning the same address shows the table is built once and handed out by
    // reference.
    EXPECT_EQ(&trackTable(), &table);  // built once
    std::size_t all = 0;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.track);
        ASSERT_EQ(table.count(e.track), 1u);
        const auto& track = table.at(e.track);
        // Comparing list counts, with each listed controller present, rules out extra controllers.
        ASSERT_EQ(track.size(), e.counts.size());
        std::size_t events = 0;
        // Each list's front is its earliest event and its back its latest, because every list is
        // in time order, which the next test asserts.
        float first = INFINITY, last = -INFINITY;
        for (const auto& [controller, count] : e.counts) {
            ASSERT_EQ(track.count(controller), 1u) << controller;
            const auto& events_ = track.at(controller);
            EXPECT_EQ(events_.size(), count) << controller;
            events += events_.size();
            first = std::min(first, events_.front().ev_time);
            last = std::max(last, events_.back().ev_time);
        }
        EXPECT_EQ(events, e.events);
        EXPECT_EQ(first, e.first);
        EXPECT_EQ(last, e.last);
        all += events;
    }
    // 89470 is the sum of the ten rows' event totals.
    EXPECT_EQ(all, 89470u);
    // The controllers the show reads that the table lacks read as 0.0.
    EXPECT_EQ(table.at("tajak").count(21), 0u);
    EXPECT_EQ(table.at("tajak").count(23), 0u);
}

// Over every list this checks whole-millisecond times, values that decode from a raw, and
// non-decreasing times. It also counts events before zero, the smallest gap, equal-time pairs and
// the extreme events.
TEST(TrackTable, TimesValuesAndGapsHold) {
    std::size_t beforeZero = 0;
    std::set<std::pair<std::string, int>> listsBeforeZero;
    std::vector<std::tuple<std::string, int, Ev, Ev>> equalPairs;
    float smallestGap = INFINITY;
    const Ev* earliest = nullptr;
    const Ev* latest = nullptr;
    for (const auto& [name, track] : trackTable()) {
        for (const auto& [controller, events] : track) {
            SCOPED_TRACE(name + " " + std::to_string(controller));
            ASSERT_FALSE(events.empty());
            for (std::size_t i = 0; i < events.size(); ++i) {
                const Ev& e = events[i];
                // A time equal to its floor is a whole number of milliseconds.
                EXPECT_EQ(e.ev_time, std::floor(e.ev_time)) << i;  // whole milliseconds
                // rawOf gives -1 for any value that no raw of this controller decodes to exactly.
                EXPECT_NE(rawOf(controller, e.ev_value), -1) << "value " << e.ev_value << " at " << i;
                if (e.ev_time < 0) {
                    ++beforeZero;
                    listsBeforeZero.insert({name, controller});
                }
                // With <= and >=, a tie replaces the held pointer, so earliest and latest end on
                // the last event met at their times.
                if (!earliest || e.ev_time <= earliest->ev_time) earliest = &e;
                if (!latest || e.ev_time >= latest->ev_time) latest = &e;
                // The first event has no predecessor to order against.
                if (i == 0) continue;
                const Ev& prev = events[i - 1];
                ASSERT_LE(prev.ev_time, e.ev_time) << i;
                // Equal neighbours go to the pair list, and only strictly increasing neighbours
                // count toward the smallest gap.
                if (prev.ev_time == e.ev_time)
                    equalPairs.emplace_back(name, controller, prev, e);
                else
                    smallestGap = std::min(smallestGap, e.ev_time - prev.ev_time);
            }
        }
    }
    // 52 events before zero, spread over exactly the six lists named next.
    EXPECT_EQ(beforeZero, 52u);
    std::set<std::pair<std::string, int>> negativeLists = {{"spektrum", 0},  {"nebula", 21},    {"nebula", 22},
                                                           {"nebula", 23},   {"moirezaj1", 36}, {"moirezaj2", 36}};
    EXPECT_EQ(listsBeforeZero, negativeLists);
    // A smallest gap of 1 ms is the least possible between distinct whole-millisecond times.
    EXPECT_EQ(smallestGap, 1.0f);

    // Exactly two equal-time pairs (and so no three events at one time).
    ASSERT_EQ(equalPairs.size(), 2u);
    // Pairs are keyed by track and time, and both pairs fall in controller 0 lists.
    std::set<std::pair<std::string, float>> pairs;
    for (const auto& p : equalPairs) pairs.insert({std::get<0>(p), std::get<2>(p).ev_time});
    EXPECT_EQ(pairs, (std::set<std::pair<std::string, float>>{{"finalfade", 87226.0f}, {"tajak", 104772.0f}}));

    // The earliest and the latest events, each the only one at its time.
    EXPECT_EQ(earliest, &list("nebula", 22).front());
    EXPECT_EQ(earliest->ev_time, -1039.0f);
    // Raw 125 on controller 22 is value 125/127.
    EXPECT_EQ(rawOf(22, earliest->ev_value), 125);
    EXPECT_EQ(latest, &list("endscreen", 28).back());
    EXPECT_EQ(latest->ev_time, 151651.0f);
    EXPECT_EQ(rawOf(28, latest->ev_value), 113);
}

TEST(TrackTable, HoldsTheNamedEvents) {
    struct Named {
        const char* track;
        int controller;
        // With fromBack, index 0 is the last event, 1 the one before it, and so on.
        std::size_t index;  // from the front; from the back when fromBack
        bool fromBack;
        float time;
        int raw;
    } named[] = {
        {"finalfade", 0, 0, false, 2024, 8248},
        {"finalfade", 0, 1, false, 2033, 8376},
        {"finalfade", 0, 2, false, 2047, 8488},
        {"finalfade", 0, 0, true, 134813, 8192},
        {"psy15", 30, 0, false, 75740, 82},
        {"tajak", 0, 0, false, 94346, -1},
    };
    for (const auto& n : named) {
        SCOPED_TRACE(std::string(n.track) + " " + std::to_string(n.controller) + " " + std::to_string(n.index));
        const auto& events = list(n.track, n.controller);
        ASSERT_LT(n.index, events.size());
        // events.size() - 1 - index counts from the back; the assertion above keeps it in range.
        const Ev& e = n.fromBack ? events[events.size() - 1 - n.index] : events[n.index];
        EXPECT_EQ(e.ev_time, n.time);
        // Raw -1 checks only the time, as for tajak's first event.
        if (n.raw >= 0) {
            EXPECT_EQ(rawOf(n.controller, e.ev_value), n.raw);
        }
    }
    // The final raw 8192 decodes to 0.0 on controller 0, because 8192 is its centre.
    EXPECT_EQ(list("finalfade", 0).back().ev_value, 0.0f);
    EXPECT_EQ(list("psy15", 30).size(), 1u);
    // The single event of psy15 30 has raw 82, decoded by dividing by 127.
    EXPECT_EQ(list("psy15", 30).front().ev_value, 82.0f / 127.0f);
    EXPECT_EQ(list("nebula", 31).size(), 2u);

    // The equal-time pairs, in recorded order, and what follows tajak's.
    auto pairAt = [](const EventList& events, float time) {
        // Returns the first index at the time that still has a successor. If there is none it
        // returns size(), which the following ASSERT_LT rejects.
        for (std::size_t i = 0; i + 1 < events.size(); ++i)
            if (events[i].ev_time == time) return i;
        return events.size();
    };
    const auto& tajak = list("tajak", 0);
    std::size_t t = pairAt(tajak, 104772.0f);
    // t + 2 in range guarantees the pair and the event after it all exist.
    ASSERT_LT(t + 2, tajak.size());
    // The pair in recorded order: raw 10249 first, then 10073.
    EXPECT_EQ(rawOf(0, tajak[t].ev_value), 10249);
    EXPECT_EQ(tajak[t + 1].ev_time, 104772.0f);
    EXPECT_EQ(tajak[t + 1].ev_value, 0.2296142578125f);  // raw 10073
    EXPECT_EQ(tajak[t + 2].ev_time, 104780.0f);
    const auto& fade = list("finalfade", 0);
    std::size_t f = pairAt(fade, 87226.0f);
    ASSERT_LT(f + 1, fade.size());
    // finalfade's pair in recorded order: raw 11034, then 10906.
    EXPECT_EQ(rawOf(0, fade[f].ev_value), 11034);
    EXPECT_EQ(fade[f + 1].ev_time, 87226.0f);
    EXPECT_EQ(rawOf(0, fade[f + 1].ev_value), 10906);
}

TEST(TrackTable, ValueFloorsHold) {
    struct Floor {
        const char* track;
        int raw;
    } floors[] = {{"blur", 8192}, {"tajak", 8192}, {"finalfade", 8192}, {"moirezaj2", 7255}};
    for (const auto& fl : floors) {
        // 16383 is the highest controller 0 raw, so any event lowers the start or leaves it. A
        // value rawOf cannot map gives -1, which then fails the floor check.
        int lowest = 16383;
        for (const Ev& e : list(fl.track, 0)) lowest = std::min(lowest, rawOf(0, e.ev_value));
        // Never below the floor, and the floor is reached.
        EXPECT_EQ(lowest, fl.raw) << fl.track;
    }
}

// The generator writes the same bytes every time, and those are what shipped.
TEST(TrackDataFile, IsReproducible) {
    // Two runs into separate files: each must match the shipped file byte for byte, so the output
    // cannot vary between runs.
    testsupport::TempDir dir;
    for (const char* name : {"a.txt", "b.txt"}) {
        // On a non-zero status the generator's standard error is printed.
        auto r = testsupport::run({TRACKS_GENERATE, dir.file(name)});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    std::string shipped = testsupport::readFile(TRACK_DATA_FILE);
    EXPECT_TRUE(testsupport::readFile(dir.file("a.txt")) == shipped);
    EXPECT_TRUE(testsupport::readFile(dir.file("b.txt")) == shipped);
}

// The compiled table is exactly what the shipped file says.
TEST(TrackTable, MatchesTheTrackDataFile) {
    // Binary mode reads the bytes without newline translation, as the reader sees them in the
    // other tests.
    std::ifstream in(TRACK_DATA_FILE, std::ios::binary);
    ASSERT_TRUE(in) << TRACK_DATA_FILE;
    // An invalid shipped file throws FileError here and fails the test.
    auto raw = recdata::trackfile::readTrackFile(in);
    const auto& table = trackTable();
    ASSERT_EQ(raw.size(), table.size());
    for (const auto& [name, lists] : raw) {
        ASSERT_EQ(lists.size(), table.at(name).size()) << name;
        for (const auto& [controller, events] : lists) {
            const auto& compiled = table.at(name).at(controller);
            ASSERT_EQ(events.size(), compiled.size()) << name << " " << controller;
            for (std::size_t i = 0; i < events.size(); ++i) {
                // File times are integers. The reader rejects any time a 32-bit float cannot hold
                // exactly, so this cast is exact.
                ASSERT_EQ(compiled[i].ev_time, static_cast<float>(events[i].time)) << name << " " << i;
                ASSERT_EQ(compiled[i].ev_value, recdata::base::decodeRaw(controller, events[i].raw)) << name << " " << i;
            }
        }
    }
}

}  // namespace
