// What the show draws at chosen show times, read back from its window on the
// Xvfb screen while the audio library's double holds the music clock still.
// The times come from the shipped track data: each is picked where the
// expectation holds by a wide margin (values noted beside them).
#include "show_demo.h"

namespace {

using showtest::Audio;
using showtest::Picture;
using showtest::Show;

// The picture at a frozen music position, given in milliseconds (a multiple
// of 10, so that it is a whole number of frames) or in frames.
Picture frameAt(const std::string& key, const std::string& value) {
    Show show(Audio::Double);
    if (!show.missing().empty()) return {};
    show.start({"(320,240)"}, {{key, value}, {"TV_BASS_UPDATE_MS", "0"}});
    Picture p = show.drawnPicture();
    if (p.empty())
        ADD_FAILURE() << key << "=" << value << ": no picture; the show " << testsupport::describe(show.finish(10));
    // The whole window, none of it cut off at the screen's edge.
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    return p;
}

Picture frameAtMusicMs(int ms) { return frameAt("TV_BASS_POSITION_MS", std::to_string(ms)); }
Picture frameAtFrames(long long frames) { return frameAt("TV_BASS_POSITION_BYTES", showtest::framesAsBytes(frames)); }

bool canRun() { return Show(Audio::Double).missing().empty(); }

}  // namespace

// Show time is the music position less 1412 ms; below zero nothing is drawn.
TEST(ShowFrames, BlackWhileShowTimeIsNegative) {
    if (!canRun()) GTEST_SKIP() << "the build's demo folder is incomplete";
    // 62226 frames: music 1411.02 ms, show time -0.98.
    const Picture before = frameAtFrames(62226);
    // 62270 frames: music 1412.02 ms, show time 0.02: beat 0, the intro grain.
    const Picture after = frameAtFrames(62270);
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(before.maxChannel(), 0);
    EXPECT_GT(after.maxChannel(), 64);
}

// At the first hit of a flash phrase (beats 32, 96, 128) the white overlay
// covers the screen; a few milliseconds later it has faded by under 3 %.
TEST(ShowFrames, FlashPhrasesStartFullWhite) {
    if (!canRun()) GTEST_SKIP() << "the build's demo folder is incomplete";
    struct Case {
        int musicMs;
        int minChannel;  // every channel of every pixel at least this
    };
    const std::vector<Case> cases = {
        {12710, 245},  // show time 11298: 3.9 ms into the phrase of beat 32, overlay alpha 0.977
        {35300, 245},  // 33888: 5.6 ms into beat 96, alpha 0.967, under the strongest blur of the three
        {46590, 245},  // 45178: 1.5 ms into beat 128, alpha 0.991
    };
    for (const Case& c : cases) {
        const Picture p = frameAtMusicMs(c.musicMs);
        ASSERT_FALSE(p.empty());
        EXPECT_GE(p.minChannel(), c.minChannel) << "music at " << c.musicMs;
    }
    // 10 ms before beat 128 the flashes of the phrase before have long faded.
    const Picture before = frameAtMusicMs(46580);
    ASSERT_FALSE(before.empty());
    EXPECT_LT(before.minChannel(), 128);
}

// "finalfade" controller 0 reaches 0.98999 (bend 16302) at show time 129891 and
// holds it to 129988 + 95: the overlay's alpha is its sixth power, 0.941.
TEST(ShowFrames, FinalFadeAtItsExtremeIsWhite) {
    if (!canRun()) GTEST_SKIP() << "the build's demo folder is incomplete";
    const Picture p = frameAtMusicMs(131400);  // show time 129988
    ASSERT_FALSE(p.empty());
    EXPECT_GE(p.minChannel(), 238);
}

// Beat 392.5 is the middle of the first title (beats 388 to 397): "newtitle01.png"
// at alpha 0.707, added over the end screen's grain. Between the first and the
// second title (beat 397.1) the same end screen holds no bright pixel.
TEST(ShowFrames, EndScreenShowsTheFirstTitleAtBeat392AndAHalf) {
    if (!canRun()) GTEST_SKIP() << "the build's demo folder is incomplete";
    const Picture title = frameAtMusicMs(139940);    // show time 138528, beat 392.497
    const Picture between = frameAtMusicMs(141570);  // show time 140158, beat 397.11
    ASSERT_FALSE(title.empty());
    ASSERT_FALSE(between.empty());
    const int pixels = title.width * title.height;
    EXPECT_GT(title.countAtLeast(150), pixels / 100);
    EXPECT_EQ(between.countAtLeast(150), 0);
}

// While "blur" controller 0 (the bend) is above 0 the finished frame is drawn
// back through the blur program, which smears its fine detail away.
TEST(ShowFrames, BlurPassSmearsThePictureWhileBlurBendIsAboveZero) {
    if (!canRun()) GTEST_SKIP() << "the build's demo folder is incomplete";
    const Picture sharp = frameAtMusicMs(88200);    // show time 86788: bend 0
    const Picture blurred = frameAtMusicMs(88960);  // show time 87548: bend 0.699
    ASSERT_FALSE(sharp.empty());
    ASSERT_FALSE(blurred.empty());
    EXPECT_LT(blurred.detail(), sharp.detail() * 0.5);
}
