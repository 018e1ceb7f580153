// runFramework takes the process over (GLUT's main loop ends it), so every
// case runs in a death-test child and reports on standard error.
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros clash with its names.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "framework/opengl/base.h"
#include "util/failure.h"

namespace fw = framework::opengl::base;
using testing::ExitedWithCode;

namespace {

struct ThreadsafeDeathTests : testing::Test {
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

std::string viewport() {
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + "," + std::to_string(v[3]);
}

}  // namespace

using RunFramework = ThreadsafeDeathTests;

TEST_F(RunFramework, AGivenSizeIsRecordedBeforeStartUpAndTheFirstFrameIsTheLast) {
    EXPECT_EXIT(
        {
            int frames = 0;
            fw::runFramework(
                std::pair<int, int>{320, 240}, "sized",
                [] {
                    auto [w, h] = fw::getWindowSize();
                    fprintf(stderr, "startup %dx%d npot %d\n", w, h, int(fw::npotSupportedVar().read()));
                },
                [&] {
                    ++frames;
                    fprintf(stderr, "frame %d viewport %s\n", frames, viewport().c_str());
                    fw::requestExit();
                });
            std::_Exit(3);
        },
        ExitedWithCode(0), "^startup 320x240 npot 1\nframe 1 viewport 0,0,320,240\n$");
}

TEST_F(RunFramework, WithoutASizeTheWindowFillsTheScreen) {
    EXPECT_EXIT(
        {
            fw::runFramework(
                std::nullopt, "full",
                [] {
                    auto size = fw::getWindowSize();
                    bool screen = size == std::pair<int, int>{glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT)};
                    fprintf(stderr, "startup at screen size %d\n", int(screen));
                },
                [] {
                    std::string screen = "0,0," + std::to_string(glutGet(GLUT_SCREEN_WIDTH)) + "," +
                                         std::to_string(glutGet(GLUT_SCREEN_HEIGHT));
                    fprintf(stderr, "viewport at screen size %d\n", int(viewport() == screen));
                    fw::requestExit();
                });
            std::_Exit(3);
        },
        ExitedWithCode(0), "^startup at screen size 1\nviewport at screen size 1\n$");
}

TEST_F(RunFramework, AStartUpMessageErrorComesBackAndNoFrameIsDrawn) {
    EXPECT_EXIT(
        {
            std::optional<std::string> message = fw::runFrameworkCatching(
                std::pair<int, int>{64, 64}, "failing", [] { throw util::MessageError("no audio device found"); },
                [] { fprintf(stderr, "frame\n"); });
            fprintf(stderr, "%s\n", message.value_or("no message").c_str());
            std::_Exit(3);
        },
        ExitedWithCode(3), "^no audio device found\n$");
}

TEST_F(RunFramework, OtherStartUpErrorsPassThroughTheCatchingForm) {
    EXPECT_EXIT(
        {
            try {
                fw::runFrameworkCatching(std::pair<int, int>{64, 64}, "failing",
                                         [] { throw util::UserError("texture 'x' not found!"); }, [] {});
            } catch (const util::UserError& e) {
                fprintf(stderr, "%s\n", e.what());
                std::_Exit(4);
            }
            std::_Exit(3);
        },
        ExitedWithCode(4), "^user error \\(texture 'x' not found!\\)\n$");
}

TEST_F(RunFramework, AnErrorInsideAFrameEndsInTheTopLevelReport) {
    EXPECT_EXIT(
        {
            util::setProgramName("/somewhere/tarvelon");
            fw::runFramework(std::pair<int, int>{64, 64}, "frame error", [] {},
                             [] { throw util::UserError("texture 'nope' not found!"); });
            std::_Exit(3);
        },
        ExitedWithCode(1), "^tarvelon: user error \\(texture 'nope' not found!\\)\n$");
}

// Real X events through GLUT: the pointer is warped into the window, which
// gives it the keyboard focus on a server without a window manager.
TEST_F(RunFramework, KeyAndButtonEventsFromTheServerReachTheHandlers) {
    EXPECT_EXIT(
        {
            int frames = 0;
            fw::runFramework(
                std::pair<int, int>{320, 240}, "keys", [] {},
                [&] {
                    if (++frames == 2 &&
                        std::system("xdotool keydown ctrl mousedown 1 keyup ctrl mouseup 1 key a Escape") != 0) {
                        fprintf(stderr, "xdotool failed\n");
                        std::_Exit(5);
                    }
                },
                [](const fw::Key& key, fw::KeyState state, const fw::Modifiers& m) {
                    const char* s = state == fw::KeyState::Down ? "down" : "up";
                    if (auto* b = std::get_if<fw::MouseButton>(&key); b && *b == fw::MouseButton::LeftButton) {
                        fprintf(stderr, "left %s ctrl %d\n", s, int(m.ctrl == fw::KeyState::Down));
                    } else if (auto* c = std::get_if<fw::Char>(&key)) {
                        fprintf(stderr, "char %d %s\n", c->code, s);
                        if (c->code == 27 && state == fw::KeyState::Up) fw::requestExit();
                    }
                },
                [](const fw::MyKeyState& k) {
                    fprintf(stderr, "state %d%d%d%d%d\n", k.ctrlDown, k.altDown, k.shiftDown, k.leftButtonDown,
                            k.rightButtonDown);
                });
            std::_Exit(3);
        },
        ExitedWithCode(0),
        "left down ctrl 1\nstate 10010\n.*left up ctrl 0\nstate 00000\n.*char 97 down\nstate 00000\n"
        "char 97 up\nstate 00000\nchar 27 down\nstate 00000\nchar 27 up\nstate 00000\n$");
}

TEST_F(RunFramework, WithoutNonPowerOfTwoTexturesTheWarningComesAndTheSetUpGoesOn) {
    EXPECT_EXIT(
        {
            setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_texture_non_power_of_two", 1);
            std::fflush(stdout);
            dup2(2, 1);  // from here standard output goes where the test reads
            fw::runFramework(
                std::pair<int, int>{64, 64}, "npot",
                [] {
                    std::cout << "startup npot " << fw::npotSupportedVar().read() << " multisample "
                              << fw::multisampleSupportedVar().read() << std::endl;
                },
                [] { fw::requestExit(); });
            std::_Exit(3);
        },
        ExitedWithCode(0),
        "^non-power-of-two textures not allowed.\nbut we will use them, so you are fucked :\\)\n"
        "startup npot 0 multisample 1\n$");
}

// Another client's window over the whole screen, kept until the process ends.
void coverTheScreen() {
    static Display* other = XOpenDisplay(nullptr);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    const Window cover = XCreateWindow(other, DefaultRootWindow(other), 0, 0, DisplayWidth(other, 0),
                                       DisplayHeight(other, 0), 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect, &a);
    XMapRaised(other, cover);
    XSync(other, False);
}

// GLUT draws nothing for a window that is unmapped or wholly covered; the
// undrawn check then stands in for the frames, and its exit request ends the
// process as a frame would.
TEST_F(RunFramework, AHiddenWindowGetsTheUndrawnCheckAndItsExitRequestEndsTheProcess) {
    const struct {
        const char* name;
        void (*hide)();
    } cases[] = {
        {"unmapped", [] { XUnmapWindow(glXGetCurrentDisplay(), glXGetCurrentDrawable()); }},
        {"covered", coverTheScreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                static int frames = 0;
                static void (*hide)() = c.hide;
                fw::setUndrawnCheck([] {
                    fprintf(stderr, "check after %d frame(s)\n", frames);
                    fw::requestExit();
                });
                fw::runFramework(std::pair<int, int>{64, 64}, c.name, [] {}, [] {
                    fprintf(stderr, "frame %d\n", ++frames);
                    hide();
                    // The reply comes after the server's notice of the change,
                    // so GLUT reads that notice before it would draw again.
                    XSync(glXGetCurrentDisplay(), False);
                });
                std::_Exit(3);
            },
            ExitedWithCode(0), "^frame 1\ncheck after 1 frame\\(s\\)\n$");
    }
}

// While frames are drawn the check never runs, however slow they are: a frame
// is still the only place the process ends.
TEST_F(RunFramework, FramesOfAVisibleWindowNeverMeetTheUndrawnCheck) {
    EXPECT_EXIT(
        {
            static int frames = 0;
            fw::setUndrawnCheck([] {
                if (frames > 0) fprintf(stderr, "check after %d frame(s)\n", frames);
            });
            fw::runFramework(std::pair<int, int>{64, 64}, "slow", [] {}, [] {
                // Several ticks of the check's timer go by within these frames.
                usleep(fw::undrawnCheckMs * 1000 / 2);
                if (++frames == 12) {
                    fprintf(stderr, "frames %d\n", frames);
                    fw::requestExit();
                }
            });
            std::_Exit(3);
        },
        ExitedWithCode(0), "^frames 12\n$");
}

// Another client destroys the window before the first frame: GLUT draws
// nothing more and says nothing, so the framework notices and ends the
// process through the top-level report.
TEST_F(RunFramework, AWindowDestroyedByAnotherClientEndsTheProcess) {
    EXPECT_EXIT(
        {
            util::setProgramName("/somewhere/tarvelon");
            fw::runFramework(
                std::pair<int, int>{64, 64}, "destroyed",
                [] {
                    Display* other = XOpenDisplay(nullptr);
                    XDestroyWindow(other, glXGetCurrentDrawable());
                    XCloseDisplay(other);
                },
                [] { fprintf(stderr, "frame\n"); });
            std::_Exit(3);
        },
        ExitedWithCode(1), "^tarvelon: the window was destroyed\n$");
}
