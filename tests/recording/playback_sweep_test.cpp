// Plays every recorded pair through a whole show at 60 frames per second and
// compares each lookup with a search of the full list from its start.
#include <gtest/gtest.h>

#include <algorithm>

#include "recording/test_clock.h"
#include "show_clock.h"

namespace rec = recording;

namespace {

float reference(const recdata::EventList& list, float t) {
    auto after = std::upper_bound(list.begin(), list.end(), t,
                                  [](float time, const recdata::Ev& e) { return time < e.ev_time; });
    return after == list.begin() ? 0.0f : std::prev(after)->ev_value;
}

TEST(PlaybackSweep, EveryPairMatchesAFullSearchFrameByFrame) {
    const recdata::TrackTable& table = recdata::trackTable();
    ASSERT_EQ(table.size(), 10u);
    long lookups = 0;
    for (int frame = 0;; ++frame) {
        float t = -1500.0f + frame * (1000.0f / 60.0f);
        if (t > 155000.0f) break;
        testclock::setShowTime(t);
        for (const auto& [name, track] : table) {
            for (const auto& [controller, list] : track) {
                ASSERT_EQ(rec::trackValue(name, controller), reference(list, t))
                    << name << " " << controller << " at " << t;
                ++lookups;
            }
        }
    }
    EXPECT_GT(lookups, 9000L * 10);
    // Every cursor has reached its list's last event.
    for (const auto& [name, lists] : rec::trackCursors().read()) {
        for (const auto& [controller, view] : lists) EXPECT_EQ(view.size(), 1u) << name << " " << controller;
    }
}

// Cursors found once read what the lookup by name reads, and stay valid when
// playback starts over.
TEST(PlaybackSweep, CursorsFoundOnceMatchAFullSearchAcrossARestart) {
    const recdata::TrackTable& table = recdata::trackTable();
    std::vector<std::pair<const recdata::EventList*, rec::TrackCursor>> cursors;
    for (const auto& [name, track] : table) {
        for (const auto& [controller, list] : track) cursors.emplace_back(&list, rec::TrackCursor(name, controller));
    }
    const rec::TrackCursor absent("tajak", 23);
    for (int run = 0; run < 2; ++run) {
        rec::testing::restartPlayback();
        for (float t = -1500.0f; t <= 155000.0f; t += 50.0f) {
            testclock::setShowTime(t);
            for (const auto& [list, cursor] : cursors) ASSERT_EQ(cursor.value(), reference(*list, t)) << "at " << t;
            ASSERT_EQ(absent.value(), 0.0f);
        }
    }
}

}  // namespace
