// The show ends by itself once show time passes 153000 ms: the whole show
// against the audio library's double running its clock fast, and the exact
// end time against a clock that stands still.
#include "show_demo.h"

namespace {

using showtest::Audio;
using showtest::Show;

const std::string size = "(320,240)";

std::string normalStartup() { return showtest::startupLines(size, "double audio device", showtest::vsyncLineOnThisDisplay()); }

}  // namespace

TEST(ShowEnd, RunsTheWholeShowToItsEndWithStatusZero) {
    // The music clock runs 25 times real time from play, but stands half way
    // (music 76410 ms, a whole number of frames: show time 74998) until the
    // middle picture is taken, then runs on to the end.
    const long long middleFrames = 76410LL * 441 / 10;
    Show show(Audio::Double);
    SHOW_REQUIRE(show);
    show.start({size}, {{"TV_BASS_SPEED", "25"}, {"TV_BASS_UPDATE_MS", "0"}, {"TV_BASS_HOLD_MS", "76410"}});
    ASSERT_TRUE(show.waitForPosition(middleFrames))
        << "the clock never stood half way\n" << testsupport::describe(show.finish(10));

    // Half way through, the layers are on screen. The picture counts once
    // frames have been drawn at the held clock, which the double's count of
    // position reads shows (a few hundred: several frames).
    const showtest::Picture middle = show.drawnPicture(300);
    show.steer("TV_BASS_HOLD_MS=\n");
    const testsupport::RunResult r = show.finish();
    SCOPED_TRACE(testsupport::describe(r));

    EXPECT_EQ(r.out, normalStartup());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.timedOut);
    // It ended by itself, and not before the music reached 153000 + 1412 ms:
    // the last position it read was past 6809569 frames (see below).
    EXPECT_GE(show.lastPositionFrames(), 6809570u);
    ASSERT_FALSE(middle.empty());
    EXPECT_GT(middle.maxChannel(), 64);
}

// Show time exactly 153000 ms does not end the show; the next frame position,
// a sixtieth of a millisecond later, does.
TEST(ShowEnd, EndsOnlyOnceShowTimeIsAbove153000) {
    // 6809569 frames: the music clock rounds to 154412.0 exactly; 6809570: 154412.015625.
    {
        Show show(Audio::Double);
        SHOW_REQUIRE(show);
        show.start({size}, {{"TV_BASS_POSITION_BYTES", showtest::framesAsBytes(6809569)}, {"TV_BASS_UPDATE_MS", "0"}});
        // A frame reads the position a few dozen times and the show ends at the
        // start of the frame after the one that passed the end: 2000 reads are
        // dozens of frames at show time 153000 that did not end it.
        ASSERT_TRUE(show.waitForPositionReads(2000))
            << "the show ended at show time 153000\n" << testsupport::describe(show.finish(10));
        const bool pressed = show.pressEscape();
        const testsupport::RunResult r = show.finish();
        SCOPED_TRACE(testsupport::describe(r));
        ASSERT_TRUE(pressed) << "the window never came under the pointer";
        EXPECT_EQ(r.out.rfind(normalStartup() + "ESC pressed\n", 0), 0u);
        EXPECT_EQ(r.status, 0);
    }
    {
        Show show(Audio::Double);
        SHOW_REQUIRE(show);
        const testsupport::RunResult r = show.run(
            {size}, {{"TV_BASS_POSITION_BYTES", showtest::framesAsBytes(6809570)}, {"TV_BASS_UPDATE_MS", "0"}});
        SCOPED_TRACE(testsupport::describe(r));
        EXPECT_EQ(r.out, normalStartup());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(r.timedOut);
    }
}
