#include "sound/sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "double_fixture.h"

using namespace sound;
using soundtest::WithDouble;

TEST_F(WithDouble, ShowTimeIsMusicTimeLessTheOffset) {
    setenv("TV_BASS_UPDATE_MS", "0", 1);
    openStream();
    setenv("TV_BASS_POSITION_MS", "2000", 1);
    EXPECT_EQ(snd_position_ms(), 2000.0f);
    // Music time 2000 gives 588, so the offset is 1412 ms; music time 0 then gives -1412.
    EXPECT_EQ(soundPositionMs(), 588.0f);
    EXPECT_EQ(soundPositionMsInt(), 588);
    setenv("TV_BASS_POSITION_MS", "0", 1);
    EXPECT_EQ(soundPositionMs(), -1412.0f);
    EXPECT_EQ(soundPositionMsInt(), -1412);
}

TEST_F(WithDouble, DeviceNumbersAndNames) {
    setenv("TV_BASS_DEVICES", "one;two;three", 1);
    ASSERT_TRUE(soundStartup());
    EXPECT_EQ(soundDeviceNumbers(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(soundDeviceName(2), "two");
    // Numbers past the three listed devices give an empty name.
    EXPECT_EQ(soundDeviceName(4), "");
    soundShutdown();

    setenv("TV_BASS_DEVICES", "", 1);
    // Zeroed so the empty list, not a count from the startup before, is what is counted.
    sound::native::snd_num_devices = 0;
    ASSERT_TRUE(soundStartup());
    EXPECT_TRUE(soundDeviceNumbers().empty());
    soundShutdown();

    setenv("TV_BASS_VERSION", "0x02040000", 1);
    // Startup refuses this reported version, and afterwards no devices are counted.
    EXPECT_FALSE(soundStartup());
    EXPECT_EQ(soundDeviceCount(), 0);
}

TEST_F(WithDouble, OpeningByTextAndPausingAroundAnOperation) {
    ASSERT_TRUE(soundStartup());
    ASSERT_TRUE(soundInitDevice(1));
    forgetCalls();
    EXPECT_TRUE(soundOpenFileNamed("/demo dir/zaj2.ogg"));
    // The path goes to the library unchanged, space included.
    EXPECT_EQ(calls().front(), "StreamCreateFile 0 /demo dir/zaj2.ogg 0 0 4");
    EXPECT_EQ(soundLengthMs(), 160000);

    forgetCalls();
    // The operation writes into the same log, so the pause before it and the play after it are
    // checked in order.
    withSoundPaused([&] {
        std::ofstream(tmp.file("calls"), std::ios::app) << "operation\n";
        return 42;
    });
    const std::string h = handle();
    EXPECT_EQ(calls(), (std::vector<std::string>{"ChannelPause " + h, "operation", "ChannelPlay " + h + " 0"}));

    // With opening failing, the bool form gives false and the handle form 0.
    setenv("TV_BASS_OPEN", "0", 1);
    EXPECT_FALSE(soundOpenFileNamed("/demo/missing.ogg"));
    EXPECT_EQ(soundOpenFile("/demo/missing.ogg"), 0);
}

TEST(SoundTime, TheUnwrittenCellReadsZero) {
    // Every view of an unwritten cell is zero.
    EXPECT_EQ(readSoundTime(), 0.0f);
    EXPECT_EQ(soundTimeSeconds(), 0.0f);
    EXPECT_EQ(soundTimeWhole(), 0);
}

TEST(SoundTime, WholeRoundsHalvesToEven) {
    // Kept and written back at the end so other tests see the cell as it was.
    const float kept = readSoundTime();
    struct Case {
        float ms;
        int whole;
        float seconds;
    } cases[] = {{2.5f, 2, 0.0025f}, {3.5f, 4, 0.0035f}, {-2.5f, -2, -0.0025f}, {1500.4f, 1500, 1.5004f}};
    for (const Case& c : cases) {
        soundTimeVar().write(c.ms);
        EXPECT_EQ(soundTimeWhole(), c.whole) << c.ms;
        EXPECT_FLOAT_EQ(soundTimeSeconds(), c.seconds) << c.ms;
    }
    soundTimeVar().write(kept);
}
