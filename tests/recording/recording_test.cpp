/*
 * Tests playback of the recorded table against a show clock the tests set by hand. stepLookup does
 * sample-and-hold on a view of events and returns the value with the rest of the view starting at
 * the event it used. trackValue and trackValues keep one cursor per track and controller in
 * trackCursors, and that cursor only moves forward. phaseAccumulate integrates a rate over show
 * time per key in phaseTable, and lfoValue joins a track value, knobToRate, the phase and
 * waveValue. Cursors and phases live for the whole process, so each test sets the clock before
 * reading and phase tests use keys of their own.
 */
#include "recording/recording.h"

#include <gtest/gtest.h>

#include <cmath>

#include "show_clock.h"

namespace rec = recording;
using recdata::Ev;
using testclock::setShowTime;

namespace {

// at() throws if the pair is absent from the table.
const recdata::EventList& recorded(const std::string& track, int controller) {
    return recdata::trackTable().at(track).at(controller);
}

// Where the pair's cursor rests, as an index into its recorded list.
std::size_t cursorIndex(const std::string& track, int controller) {
    // The cursor view points into the table's own list, so its first pointer minus data() is an
    // index.
    rec::EventView view = rec::trackCursors().read().at(track).at(controller);
    return static_cast<std::size_t>(view.first - recorded(track, controller).data());
}

// Reading at a time also moves that pair's cursor forward, so call order matters across a test.
float valueAt(const std::string& track, int controller, float t) {
    setShowTime(t);
    return rec::trackValue(track, controller);
}

// The case list has an equal-time pair at 20. At t = 20 the value is 0.3 and the rest starts at
// index 2, the last event at or before t. Before the first event, including at -INFINITY, the
// value is 0 and the rest still starts at index 0.
TEST(StepLookup, SampleAndHoldOnAList) {
    const Ev list[] = {{10, 0.1f}, {20, 0.2f}, {20, 0.3f}, {30, 0.4f}};
    rec::EventView all(list, list + 4);
    struct Case {
        float t, value;
        int restStart;
    } cases[] = {
        {9.0f, 0.0f, 0},   {10.0f, 0.1f, 0}, {19.5f, 0.1f, 0}, {20.0f, 0.3f, 2},
        {29.0f, 0.3f, 2},  {30.0f, 0.4f, 3}, {1e9f, 0.4f, 3},  {-INFINITY, 0.0f, 0},
    };
    for (const Case& c : cases) {
        rec::StepResult r = rec::stepLookup(c.t, all);
        EXPECT_EQ(r.value, c.value) << c.t;
        EXPECT_EQ(r.rest.first, list + c.restStart) << c.t;
        EXPECT_EQ(r.rest.last, list + 4) << c.t;
    }
    // An empty view gives 0 and an empty rest.
    rec::StepResult none = rec::stepLookup(5.0f, rec::EventView());
    EXPECT_EQ(none.value, 0.0f);
    EXPECT_TRUE(none.rest.empty());

    // The rest starts at the event returned, so looking again holds its value.
    rec::EventView rest = rec::stepLookup(25.0f, all).rest;
    EXPECT_EQ(rec::stepLookup(25.0f, rest).value, 0.3f);
    // stepLookupPair gives the same lookup as a value and rest that can be unpacked into two
    // names.
    auto [value, restPair] = rec::stepLookupPair(30.0f, rest);
    EXPECT_EQ(value, 0.4f);
    EXPECT_EQ(restPair.first, list + 3);
}

TEST(TrackValue, TajakFromSilenceThroughItsEqualTimePair) {
    const recdata::EventList& tajak = recorded("tajak", 0);
    ASSERT_EQ(tajak.front().ev_time, 94346.0f);

    // Before tajak's first event the value is 0 and the cursor stays on index 0, even a fraction
    // of a millisecond before it.
    for (float t : {-1412.0f, 0.0f, 50000.0f, 94345.0f, 94345.99f}) {
        EXPECT_EQ(valueAt("tajak", 0, t), 0.0f) << t;
        EXPECT_EQ(cursorIndex("tajak", 0), 0u) << t;
    }
    EXPECT_EQ(valueAt("tajak", 0, 94346.0f), tajak.front().ev_value);

    // The pair at 104772 ms: raw 10249 then 10073; only the second is ever seen.
    valueAt("tajak", 0, 104771.0f);
    // One millisecond before the pair, the cursor rests on an earlier event.
    EXPECT_LT(tajak[cursorIndex("tajak", 0)].ev_time, 104772.0f);
    // Across the pair's span the cursor rests on its second event (raw 10073), with the first
    // event (raw 10249) just behind it.
    for (float t : {104772.0f, 104775.5f, 104779.0f}) {
        EXPECT_EQ(valueAt("tajak", 0, t), 0.2296142578125f) << t;
        std::size_t at = cursorIndex("tajak", 0);
        EXPECT_EQ(tajak[at].ev_time, 104772.0f);
        EXPECT_EQ(tajak[at - 1].ev_time, 104772.0f);
        EXPECT_EQ(tajak[at - 1].ev_value, (10249.0f - 8192.0f) / 8192.0f);
    }
    std::size_t restsOn = cursorIndex("tajak", 0);
    EXPECT_EQ(tajak[restsOn + 1].ev_time, 104780.0f);
    // The event after the pair takes over exactly at its time.
    EXPECT_EQ(valueAt("tajak", 0, 104780.0f), tajak[restsOn + 1].ev_value);
}

// Show time going back gives 0.0 rather than an earlier value. The cursor stays where it was, and
// returning to its time restores that event's value.
TEST(TrackValue, ClockGoingBackGivesZeroAndNeverRewinds) {
    const recdata::EventList& bend = recorded("psy02", 0);
    // Pick an event well inside the list and go to it directly.
    std::size_t mid = bend.size() / 2;
    while (mid + 1 < bend.size() && bend[mid + 1].ev_time == bend[mid].ev_time) ++mid;
    float at = bend[mid].ev_time;
    EXPECT_EQ(valueAt("psy02", 0, at), bend[mid].ev_value);
    EXPECT_EQ(cursorIndex("psy02", 0), mid);

    // Back before that event (the stream looped): 0.0, and the cursor stays.
    for (float t : {at - 0.5f, bend.front().ev_time, -1000.0f}) {
        EXPECT_EQ(valueAt("psy02", 0, t), 0.0f) << t;
        EXPECT_EQ(cursorIndex("psy02", 0), mid) << t;
    }
    // At its time again the same event's value comes back.
    EXPECT_EQ(valueAt("psy02", 0, at), bend[mid].ev_value);
}

// finalfade's last event has value 0.0 at 134813, so 0.0 holds from then on. The case at 134812
// gets the second-to-last value because distinct times differ by at least 1 ms.
TEST(TrackValue, LastValueHoldsToTheEnd) {
    const recdata::EventList& fade = recorded("finalfade", 0);
    ASSERT_EQ(fade.front().ev_time, 2024.0f);
    ASSERT_LT(fade[0].ev_time, fade[1].ev_time);
    struct Case {
        float t, value;
    } cases[] = {{2023.0f, 0.0f},
                 {2024.0f, 0.0068359375f},
                 {fade[1].ev_time - 0.5f, 0.0068359375f},
                 {fade[1].ev_time, fade[1].ev_value},
                 {134812.0f, fade[fade.size() - 2].ev_value},
                 {134813.0f, 0.0f},
                 {153000.0f, 0.0f},
                 {1.0e7f, 0.0f}};
    for (const Case& c : cases) EXPECT_EQ(valueAt("finalfade", 0, c.t), c.value) << c.t;
    EXPECT_EQ(fade.back().ev_time, 134813.0f);
    // At the end the cursor rests on the last index.
    EXPECT_EQ(cursorIndex("finalfade", 0), fade.size() - 1);

    // A list of one event: nothing before it, its value for ever after.
    EXPECT_EQ(valueAt("psy15", 30, 75739.0f), 0.0f);
    EXPECT_EQ(valueAt("psy15", 30, 75740.0f), 82.0f / 127.0f);
    EXPECT_EQ(valueAt("psy15", 30, 160000.0f), 82.0f / 127.0f);
}

// An absent track or an absent controller reads 0.0 and leaves the cursor map unchanged: same
// size, no alma entry, and every view starting where it did.
TEST(TrackValue, AbsentTracksAndControllersGiveZeroAndChangeNothing) {
    setShowTime(120000.0f);
    rec::CursorMap before = rec::trackCursors().read();
    EXPECT_EQ(rec::trackValue("alma", 21), 0.0f);
    EXPECT_EQ(rec::trackValue("tajak", 23), 0.0f);
    EXPECT_EQ(rec::trackValues("alma", {21, 22, 23}), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    rec::CursorMap after = rec::trackCursors().read();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.count("alma"), 0u);
    for (const auto& [name, lists] : before) {
        ASSERT_EQ(after.at(name).size(), lists.size()) << name;
        for (const auto& [controller, view] : lists) EXPECT_EQ(after.at(name).at(controller).first, view.first);
    }
}

TEST(TrackValue, ValuesComeInControllerOrder) {
    setShowTime(140000.0f);
    // Values come back in argument order, and the absent controller 99 gives 0.0 in its slot.
    std::vector<float> got = rec::trackValues("moirezaj1", {28, 0, 1, 36, 99});
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[4], 0.0f);
    setShowTime(140000.0f);
    // With the clock unchanged, single reads match the batch, because each cursor already rests on
    // the event in use.
    EXPECT_EQ(got[0], rec::trackValue("moirezaj1", 28));
    EXPECT_EQ(got[1], rec::trackValue("moirezaj1", 0));
    EXPECT_EQ(got[3], rec::trackValue("moirezaj1", 36));
    EXPECT_TRUE(rec::trackValues("moirezaj1", {}).empty());
}

// Each call adds rate*0.001*(previous time - now) and stores the new time. A new key starts at
// time 0 with phase 0. At 2000 ms rate 1 gives -2; rate 0 at 2500 keeps -2 but stores 2500; at
// 3000 rate 2 gives -2 + 0.002*(-500) = -3.
TEST(Phase, NewKeyStartsAtZeroAtTimeZeroAndRateZeroOnlyMovesTheTime) {
    setShowTime(2000.0f);
    EXPECT_EQ(rec::phaseAccumulate("test-new", 1.0f), -2.0);
    setShowTime(2500.0f);
    EXPECT_EQ(rec::phaseAccumulate("test-new", 0.0f), -2.0);
    auto entry = rec::phaseTable().read().at("test-new");
    EXPECT_EQ(entry.first, 2500.0f);
    EXPECT_EQ(entry.second, -2.0);
    setShowTime(3000.0f);
    EXPECT_EQ(rec::phaseAccumulate("test-new", 2.0f), -2.0 + (2.0 * 0.001) * (2500.0 - 3000.0));
    // A negative rate makes the phase rise; keys do not disturb each other.
    setShowTime(4000.0f);
    // A fresh key at 4000 with rate -0.5 gives (-0.0005)*(-4000) = 2.0. The later call at 3500
    // gives 2 - 0.25 = 1.75.
    EXPECT_EQ(rec::phaseAccumulate("test-other", -0.5f), (-0.5 * 0.001) * (0.0 - 4000.0));
    EXPECT_EQ(rec::phaseTable().read().at("test-new").first, 3000.0f);
    // The clock going back runs the phase backwards.
    setShowTime(3500.0f);
    EXPECT_EQ(rec::phaseAccumulate("test-other", -0.5f), 2.0 + (-0.5 * 0.001) * (4000.0 - 3500.0));

    setShowTime(1000.0f);
    EXPECT_EQ(rec::phaseAccumulateF("test-f", 1.0f / 3.0f), static_cast<float>((1.0 / 3.0f) * 0.001 * -1000.0));
    // A second call at the same time adds zero whatever the rate, so the float phase repeats.
    EXPECT_EQ(rec::phaseAccumulateF("test-f", 1.0f), static_cast<float>((1.0 / 3.0f) * 0.001 * -1000.0));
}

// The cases fit 0.5 + 0.5*sin(2*pi*x) for Sin and 1 - (x - floor(x)) for Saw. For example, Saw at
// -0.25 gives 1 - 0.75 = 0.25.
TEST(Oscillator, WaveformsAndRates) {
    struct Case {
        rec::Waveform shape;
        double x;
        float value;
    } cases[] = {
        {rec::Waveform::Sin, 0.0, 0.5f},   {rec::Waveform::Sin, 0.25, 1.0f}, {rec::Waveform::Sin, -0.25, 0.0f},
        {rec::Waveform::Sin, 0.5, 0.5f},   {rec::Waveform::Saw, 0.0, 1.0f},  {rec::Waveform::Saw, -0.25, 0.25f},
        {rec::Waveform::Saw, 2.75, 0.25f}, {rec::Waveform::Saw, 3.0, 1.0f},  {rec::Waveform::Saw, -1e-20, 0.0f},
        {rec::Waveform::Saw, 0.5, 0.5f},
    };
    // A tiny negative phase gives 0.0, not 1.0: x - floor(x) rounds up to 1.
    for (const Case& c : cases) EXPECT_EQ(rec::waveValue(c.shape, c.x), c.value) << c.x;

    // The cases fit exp(5*(k - 0.5)): 0.5 gives 1, 0 gives e^-2.5, 1 gives e^2.5, and -1 gives
    // e^-7.5.
    EXPECT_EQ(rec::knobToRate(0.5f), 1.0f);
    EXPECT_EQ(rec::knobToRate(0.0f), static_cast<float>(std::exp(-2.5)));
    EXPECT_EQ(rec::knobToRate(1.0f), static_cast<float>(std::exp(2.5)));
    EXPECT_NEAR(rec::knobToRate(0.0f), 0.082085f, 1e-6f);
    EXPECT_NEAR(rec::knobToRate(1.0f), 12.182494f, 1e-5f);
    EXPECT_EQ(rec::knobToRate(-1.0f), static_cast<float>(std::exp(-7.5)));
    EXPECT_NEAR(rec::knobToRate(-1.0f), 0.00055308436f, 1e-11f);
}

// lfoValue looks up the rate controller's value, maps it through knobToRate, accumulates the phase
// under the track's name, then shapes it. The first read here starts nebula's phase from time 0.
TEST(Oscillator, LfoReadsTheTrackThenAdvancesThePhaseKeyedByTrackName) {
    const recdata::EventList& rate = recorded("nebula", 28);
    float t1 = rate[rate.size() / 3].ev_time + 0.5f;
    float v1 = rec::stepLookup(t1, rec::EventView(rate)).value;
    setShowTime(t1);
    double p1 = (static_cast<double>(rec::knobToRate(v1)) * 0.001) * (0.0 - static_cast<double>(t1));
    EXPECT_EQ(rec::lfoValue(rec::Waveform::Sin, "nebula", 28), rec::waveValue(rec::Waveform::Sin, p1));
    EXPECT_EQ(rec::phaseTable().read().at("nebula").second, p1);

    float t2 = t1 + 16.5f;
    float v2 = rec::stepLookup(t2, rec::EventView(rate)).value;
    setShowTime(t2);
    // The second step runs from t1 to t2 at the rate the knob holds at t2.
    double p2 = p1 + (static_cast<double>(rec::knobToRate(v2)) * 0.001) * (static_cast<double>(t1) - t2);
    EXPECT_EQ(rec::lfoValue(rec::Waveform::Saw, "nebula", 28), rec::waveValue(rec::Waveform::Saw, p2));

    // A track without the controller runs at e^-2.5 cycles per second.
    setShowTime(1000.0f);
    double p3 = (static_cast<double>(rec::knobToRate(0.0f)) * 0.001) * -1000.0;
    // alma has no list, so its value 0 gives rate e^-2.5, and its fresh phase key starts from time
    // 0.
    EXPECT_EQ(rec::lfoValue(rec::Waveform::Saw, "alma", 28), rec::waveValue(rec::Waveform::Saw, p3));
}

TEST(Phase, TrackPhaseIsTheRotationPhaseRoundedToFloat) {
    const recdata::EventList& knob = recorded("psy15", 29);
    float t = knob.back().ev_time + 10.0f;
    setShowTime(t);
    // The rate is the knob's value less 0.5, so a centred knob holds the phase still. The result
    // accumulates under the key test-rot and is returned as a float.
    float rate = knob.back().ev_value - 0.5f;
    EXPECT_EQ(rec::trackPhase("psy15", "test-rot", 29),
              static_cast<float>((static_cast<double>(rate) * 0.001) * (0.0 - static_cast<double>(t))));
    // discard takes values of any type, here an int and a string.
    rec::discard(42);
    rec::discard(std::string("anything"));
}

}  // namespace
