// The show's start-up as a user sees it: its lines on standard output with the
// real audio library on SDL's silent dummy driver, Escape ending it, the
// machine without an output device, and a device or music file that fails.
#include "show_demo.h"

namespace {

using showtest::Audio;
using showtest::endsWithEscapeLines;
using showtest::Show;

}  // namespace

TEST(ShowStartup, PrintsItsLinesOnTheDummyDriverAndEndsOnEscape) {
    Show show(Audio::Real);
    SHOW_REQUIRE(show);
    const std::string expected =
        showtest::startupLines("(800,600)", showtest::realDeviceDescription(), showtest::vsyncLineOnThisDisplay());
    show.start({"(800,600)"}, {{"SDL_AUDIODRIVER", "dummy"}});
    const bool pressed = show.pressEscape();
    const testsupport::RunResult r = show.finish();
    SCOPED_TRACE(testsupport::describe(r));

    ASSERT_TRUE(pressed) << "the window never came under the pointer";
    EXPECT_TRUE(endsWithEscapeLines(r.out, expected)) << "expected:\n" << expected;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.timedOut);
}

TEST(ShowStartup, WithoutAnOutputDeviceSaysSoAndStopsBeforeTheFirstFrame) {
    struct Case {
        const char* name;
        Audio audio;
        std::map<std::string, std::string> env;
        std::string control;  // lines for the double's control file
    };
    const std::vector<Case> cases = {
        // SDL cannot start a driver it does not know, so no device is listed.
        {"real library, unknown driver", Audio::Real, {{"SDL_AUDIODRIVER", "no-such-driver"}}, ""},
        {"double without devices", Audio::Double, {}, "TV_BASS_DEVICES=\n"},
        // A library of another version leaves the count at zero.
        {"double of version 2.4", Audio::Double, {{"TV_BASS_VERSION", "0x02040000"}}, ""},
    };
    for (const Case& c : cases) {
        Show show(c.audio);
        SHOW_REQUIRE(show);
        std::map<std::string, std::string> env = c.env;
        if (!c.control.empty()) {
            show.dir().write("control", c.control);
            env["TV_BASS_CONTROL"] = show.dir().file("control");
        }
        const testsupport::RunResult r = show.run({"(320,240)"}, env);
        SCOPED_TRACE(testsupport::describe(r));
        EXPECT_EQ(r.out, "Just (320,240)\noke\nno audio device found\n") << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
        if (c.audio == Audio::Double) {
            // Nothing was initialised, opened or played: the start-up ended at
            // the device count, before any texture and before any frame.
            const std::string calls = show.calls();
            for (const char* call : {"Init", "StreamCreateFile", "ChannelPlay"})
                EXPECT_FALSE(showtest::contains(calls, std::string("\n") + call + " ") ||
                             calls.rfind(std::string(call) + " ", 0) == 0)
                    << c.name << ": " << call << " in\n"
                    << calls;
        }
    }
}

TEST(ShowStartup, GoesOnWhenTheDeviceOrTheMusicFailsAndTellsWhy) {
    struct Case {
        const char* name;
        Audio audio;
        std::map<std::string, std::string> env;
        bool removeMusic;
        std::string device;  // the description printed after "playing @ "
        std::string why;     // standard error after the program's name, with the folder for {dir}
    };
    const std::vector<Case> cases = {
        {"device fails", Audio::Double, {{"TV_BASS_INIT", "0"}}, false, "double audio device",
         ": cannot initialise audio device 1 (double audio device): the audio device cannot be opened\n"},
        {"stream fails", Audio::Double, {{"TV_BASS_OPEN", "0"}}, false, "double audio device",
         ": cannot open the music {dir}/zaj2.ogg: the file cannot be read\n"},
        {"music missing", Audio::Real, {{"SDL_AUDIODRIVER", "dummy"}}, true, showtest::realDeviceDescription(),
         ": cannot open the music {dir}/zaj2.ogg: the file cannot be read\n"},
    };
    for (const Case& c : cases) {
        Show show(c.audio);
        SHOW_REQUIRE(show);
        if (c.removeMusic) std::remove(show.dir().file("zaj2.ogg").c_str());
        std::string why = c.why;
        if (auto at = why.find("{dir}"); at != std::string::npos) why.replace(at, 5, show.dir().path());

        show.start({"(320,240)"}, c.env);
        const bool pressed = show.pressEscape();
        const testsupport::RunResult r = show.finish();
        SCOPED_TRACE(testsupport::describe(r));
        ASSERT_TRUE(pressed) << c.name << ": the window never came under the pointer";
        EXPECT_TRUE(endsWithEscapeLines(
            r.out, showtest::startupLines("(320,240)", c.device, showtest::vsyncLineOnThisDisplay())))
            << c.name;
        EXPECT_EQ(r.err, "tarvelon" + why) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}
