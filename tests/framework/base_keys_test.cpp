/*
 * Tests the tracking of keyboard and mouse state: decoding modifier bits and GLUT button numbers,
 * keyMouseCallback, which updates the shared key state and then calls the key and key-state
 * handlers, motionCallback, the exit flag and the window size. Recorder keeps every handler call
 * along with getKeyState() read inside the key handler, which shows both the order of calls and
 * that the state is updated before the handlers run. Key state, the exit flag and the window size
 * live in shared variables that persist across tests, so the key tests reset the state first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "framework/opengl/base.h"

namespace fw = framework::opengl::base;
using fw::KeyState;
using fw::MouseButton;

namespace {

// One key handler call together with the global key state read during that call.
struct Seen {
    fw::Key key;
    KeyState state;
    fw::Modifiers modifiers;
    fw::MyKeyState stateDuringKeyHandler;
};

// Records what the handlers see, in order.
struct Recorder {
    std::vector<Seen> keys;
    std::vector<fw::MyKeyState> keyStates;
    // The handlers capture this, so they are used only while their Recorder exists, as `event`
    // does.
    fw::KeyHandler keyHandler() {
        return [this](const fw::Key& k, KeyState s, const fw::Modifiers& m) {
            keys.push_back({k, s, m, fw::getKeyState()});
        };
    }
    fw::KeyStateHandler keyStateHandler() {
        return [this](const fw::MyKeyState& s) { keyStates.push_back(s); };
    }
};

const fw::Modifiers none{};
// The fields are shift, ctrl and alt, which modifiersFromBits takes from bits 1, 2 and 4.
const fw::Modifiers ctrl{KeyState::Up, KeyState::Down, KeyState::Up};

void event(Recorder& r, const fw::Key& key, KeyState state, const fw::Modifiers& m) {
    fw::keyMouseCallback(r.keyHandler(), r.keyStateHandler(), key, state, m, fw::Position{5, 7});
}

void resetKeyState() { fw::keyStateVar().write(fw::MyKeyState{}); }

}  // namespace

TEST(Keys, ModifierBitsAndButtonNumbers) {
    EXPECT_EQ(fw::modifiersFromBits(0), none);
    EXPECT_EQ(fw::modifiersFromBits(1), (fw::Modifiers{KeyState::Down, KeyState::Up, KeyState::Up}));
    EXPECT_EQ(fw::modifiersFromBits(2), ctrl);
    EXPECT_EQ(fw::modifiersFromBits(4), (fw::Modifiers{KeyState::Up, KeyState::Up, KeyState::Down}));
    EXPECT_EQ(fw::modifiersFromBits(7), (fw::Modifiers{KeyState::Down, KeyState::Down, KeyState::Down}));
    // GLUT numbers 0 to 4 map in this order; any other number gives no button.
    const MouseButton order[] = {MouseButton::LeftButton, MouseButton::MiddleButton, MouseButton::RightButton,
                                 MouseButton::WheelUp, MouseButton::WheelDown};
    for (int b = 0; b < 5; ++b) EXPECT_EQ(fw::mouseButtonFromGlut(b), order[b]);
    EXPECT_EQ(fw::mouseButtonFromGlut(5), std::nullopt);
    EXPECT_EQ(fw::mouseButtonFromGlut(-1), std::nullopt);
}

TEST(Keys, EscapePressAndReleaseReachTheHandlerInOrder) {
    resetKeyState();
    Recorder r;
    event(r, fw::Char{27}, KeyState::Down, none);
    event(r, fw::Char{27}, KeyState::Up, ctrl);
    ASSERT_EQ(r.keys.size(), 2u);
    EXPECT_EQ(r.keys[0].key, fw::Key(fw::Char{27}));
    EXPECT_EQ(r.keys[0].state, KeyState::Down);
    EXPECT_EQ(r.keys[1].state, KeyState::Up);
    EXPECT_EQ(r.keys[1].modifiers, ctrl);
    EXPECT_EQ(r.keyStates.size(), 2u);
}

TEST(Keys, ButtonsFollowTheirOwnEventsModifiersFollowEveryEvent) {
    resetKeyState();
    Recorder r;
    auto expect = [&](fw::MyKeyState s, const char* after) {
        EXPECT_EQ(fw::getKeyState(), s) << after;
        EXPECT_EQ(r.keyStates.back(), s) << after;
        EXPECT_EQ(r.keys.back().stateDuringKeyHandler, s) << after;  // already updated when the handler runs
    };
    // MyKeyState reads ctrl, alt, shift, left button, right button, so a left press with ctrl sets
    // the first and fourth fields.
    event(r, MouseButton::LeftButton, KeyState::Down, ctrl);
    expect({true, false, false, true, false}, "left press with ctrl");
    // Modifiers are replaced on every event, so ctrl clears here, while the left button stays down
    // until its own release.
    event(r, MouseButton::RightButton, KeyState::Down, none);
    expect({false, false, false, true, true}, "right press");
    event(r, fw::SpecialKey{101}, KeyState::Down, fw::modifiersFromBits(1));  // an arrow key
    expect({false, false, true, true, true}, "arrow with shift");
    // The state has no middle-button or wheel field: these events change only the modifiers.
    event(r, MouseButton::MiddleButton, KeyState::Up, fw::modifiersFromBits(4));
    expect({false, true, false, true, true}, "middle release with alt");
    event(r, MouseButton::WheelDown, KeyState::Down, none);
    expect({false, false, false, true, true}, "wheel");
    event(r, MouseButton::LeftButton, KeyState::Up, none);
    expect({false, false, false, false, true}, "left release without ctrl");
    event(r, MouseButton::RightButton, KeyState::Up, none);
    expect({}, "right release");
    EXPECT_EQ(r.keys[2].key, fw::Key(fw::SpecialKey{101}));
}

TEST(Keys, WithoutHandlersTheStateIsStillKept) {
    resetKeyState();
    // Empty handlers are skipped, yet the state is still updated.
    fw::keyMouseCallback({}, {}, MouseButton::LeftButton, KeyState::Down, ctrl, {});
    EXPECT_EQ(fw::getKeyState(), (fw::MyKeyState{true, false, false, true, false}));
}

TEST(Keys, MotionPassesTheStateOnWithoutChangingIt) {
    fw::keyStateVar().write(fw::MyKeyState{false, false, true, false, true});
    std::vector<std::pair<bool, int>> seen;
    fw::MotionHandler h = [&](bool held, const fw::MyKeyState& s, fw::Position p) {
        EXPECT_TRUE(s.shiftDown && s.rightButtonDown);
        seen.push_back({held, p.x * 1000 + p.y});
    };
    fw::motionCallback(h, true, {3, 4});
    fw::motionCallback(h, false, {5, 6});
    // The empty handler is skipped, leaving two entries; x * 1000 + y packs a position into one
    // int, so (3, 4) becomes 3004.
    fw::motionCallback({}, false, {5, 6});
    EXPECT_EQ(seen, (std::vector<std::pair<bool, int>>{{true, 3004}, {false, 5006}}));
    EXPECT_EQ(fw::getKeyState(), (fw::MyKeyState{false, false, true, false, true}));
}

// The first call returns false and sets the flag; this relies on no earlier test in the process
// having set it.
TEST(Exit, TheFlagIsOnlyEverSet) {
    EXPECT_FALSE(fw::testAndRequestExit());
    EXPECT_TRUE(fw::testAndRequestExit());
    fw::requestExit();
    EXPECT_TRUE(fw::testAndRequestExit());
}

TEST(WindowSize, ReshapeRecordsTheSizeAndAspectFollowsIt) {
    fw::windowSizeVar().write({800, 600});
    // setWindowSize returns the size it replaces.
    EXPECT_EQ(fw::setWindowSize(1024, 768), (std::pair<int, int>{800, 600}));
    EXPECT_EQ(fw::getWindowSize(), (std::pair<int, int>{1024, 768}));
    EXPECT_EQ(fw::windowAspect(), 1024.0 / 768.0);
    EXPECT_EQ(fw::windowAspect<float>(), 1024.0f / 768.0f);
    EXPECT_EQ(fw::windowSizeAs<float>(), (std::pair<float, float>{1024.0f, 768.0f}));
    auto [size, aspect] = fw::windowSizeAndAspect<double>();
    EXPECT_EQ(size, (std::pair<double, double>{1024.0, 768.0}));
    EXPECT_EQ(aspect, 1024.0 / 768.0);

    // Nothing guards a zero height: 640 / 0 gives infinity and 0 / 0 gives NaN.
    fw::setWindowSize(640, 0);
    EXPECT_EQ(fw::windowAspect(), std::numeric_limits<double>::infinity());
    fw::setWindowSize(0, 0);
    EXPECT_TRUE(std::isnan(fw::windowAspect()));
}
