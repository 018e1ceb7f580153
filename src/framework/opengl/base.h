// The window and the frame loop: the window-size cell, the exit flag, the
// OpenGL capability checks with the support flags they fill, the keyboard and
// mouse state, and runFramework, which owns the GLUT main loop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "util/cell.h"

namespace framework::opengl::base {

// ---- Keyboard and mouse vocabulary -----------------------------------------

enum class KeyState { Down, Up };

struct Char {
    unsigned char code;
};
struct SpecialKey {
    int code;  // GLUT's special-key code, passed on uninterpreted
};
enum class MouseButton { LeftButton, MiddleButton, RightButton, WheelUp, WheelDown };

using Key = std::variant<Char, SpecialKey, MouseButton>;

struct Modifiers {
    KeyState shift = KeyState::Up;
    KeyState ctrl = KeyState::Up;
    KeyState alt = KeyState::Up;
};

// The modifiers as of the latest keyboard or mouse-button event, and the two
// buttons as of their latest press or release.
struct MyKeyState {
    bool ctrlDown = false;
    bool altDown = false;
    bool shiftDown = false;
    bool leftButtonDown = false;
    bool rightButtonDown = false;
};

struct Position {
    int x = 0;
    int y = 0;
};

bool operator==(const Char& a, const Char& b);
bool operator==(const SpecialKey& a, const SpecialKey& b);
bool operator==(const Modifiers& a, const Modifiers& b);
bool operator==(const MyKeyState& a, const MyKeyState& b);

// An empty function stands for an absent handler.
using Action = std::function<void()>;
using KeyHandler = std::function<void(const Key&, KeyState, const Modifiers&)>;
using KeyStateHandler = std::function<void(const MyKeyState&)>;
using MotionHandler = std::function<void(bool buttonHeld, const MyKeyState&, Position)>;

// ---- Process-wide cells -----------------------------------------------------

// Filled by runFramework with the initial size, replaced on every reshape.
inline util::Cell<std::pair<int, int>>& windowSizeVar() {
    static util::Cell<std::pair<int, int>> cell;
    return cell;
}

// Filled by the capability checks while the framework starts.
inline util::Cell<bool>& npotSupportedVar() {
    static util::Cell<bool> cell;
    return cell;
}
inline util::Cell<bool>& multisampleSupportedVar() {
    static util::Cell<bool> cell;
    return cell;
}

// Only ever set; the next frame ends the process once it is.
inline util::Cell<bool>& exitFlagVar() {
    static util::Cell<bool> cell(false);
    return cell;
}

inline util::Cell<MyKeyState>& keyStateVar() {
    static util::Cell<MyKeyState> cell(MyKeyState{});
    return cell;
}

// ---- Window size and exit ---------------------------------------------------

std::pair<int, int> getWindowSize();

// Replaces the recorded size and returns the previous one.
std::pair<int, int> setWindowSize(int width, int height);

// Width over height in floating point; no guard against a zero height.
template <typename F = double>
F windowAspect() {
    auto [w, h] = getWindowSize();
    return static_cast<F>(w) / static_cast<F>(h);
}

template <typename T>
std::pair<T, T> windowSizeAs() {
    auto [w, h] = getWindowSize();
    return {static_cast<T>(w), static_cast<T>(h)};
}

// One read of the size gives both, so they always agree.
template <typename T, typename F = double>
std::pair<std::pair<T, T>, F> windowSizeAndAspect() {
    auto [w, h] = getWindowSize();
    return {{static_cast<T>(w), static_cast<T>(h)}, static_cast<F>(w) / static_cast<F>(h)};
}

// Sets the exit flag and returns what it held before.
bool testAndRequestExit();
void requestExit();

// Ends the process at once with status 0.
[[noreturn]] void exitFramework();

// ---- OpenGL capability checks -----------------------------------------------

extern const std::vector<std::string> requiredExtensionsA;
extern const std::vector<std::string> requiredExtensionsB;

// (major, minor) from the start of a version string; (-1, -1) when it does
// not start with digits, a dot and digits.
std::pair<int, int> parseVersion(const std::string& version);

// The words of an extension string.
std::vector<std::string> splitExtensions(const std::string& extensions);

// The names of `required`, in its order, that are none of `present`.
std::vector<std::string> missingExtensions(const std::vector<std::string>& required,
                                           const std::vector<std::string>& present);

// The report raised for the missing names.
std::string missingExtensionsMessage(const std::vector<std::string>& missing);

// Raises "OpenGL 1.2 required." (a message error) below version 1.2.
void checkVersion(const std::string& version);

// Fills the two support flags (warning when non-power-of-two is missing),
// then raises the report for the first required list with a gap.
void checkExtensions(const std::string& extensions);

// ---- Keyboard and mouse -----------------------------------------------------

Modifiers modifiersFromBits(int glutModifiers);

// GLUT's button numbers 0 to 4; none for the extra buttons.
std::optional<MouseButton> mouseButtonFromGlut(int button);

// The one event road behind every keyboard and mouse-button callback: the
// key state first, then the key handler, then the key-state handler.
void keyMouseCallback(const KeyHandler& keyHandler, const KeyStateHandler& keyStateHandler,
                      const Key& key, KeyState state, const Modifiers& modifiers, Position position);

// Passes pointer movement on with the key state; does not change it.
void motionCallback(const MotionHandler& handler, bool buttonHeld, Position position);

MyKeyState getKeyState();

// ---- Frame loop ---------------------------------------------------------------

// The per-frame defaults of OpenGL state.
void resetGLState(int width, int height);

// Scissor off and resetGLState at the recorded size, without clearing.
void resetFrameState();

// One frame: exit if requested, reset, clear, draw, post the next, swap.
void frameCallback(const Action& display);

// GLUT draws no frame while the window is unmapped or fully covered, so what
// a frame would do to end the process would wait for the window to show
// again. Once a tenth of a second has passed without a frame, `check` runs in
// the frame's stead (it may request exit), and an exit request ends the
// process as the next frame would have. While frames are drawn neither
// happens. A window that another client destroyed is found out there too:
// util::RoutineError "the window was destroyed", which ends the process
// through the top-level report. Set before runFramework; empty for none.
void setUndrawnCheck(Action check);

// How long without a frame before the undrawn check runs.
constexpr unsigned undrawnCheckMs = 100;

void reshapeWindow(int width, int height);

// Opens the window, checks OpenGL, installs the callbacks, runs `startup`
// once and enters GLUT's main loop. Errors of the checks and of `startup`
// leave it; errors inside callbacks end the process. A size the window system
// cannot give (1 to 65535 each way) is refused before any window exists, one
// beyond the driver's largest texture or viewport before anything is drawn:
// util::RoutineError "window size (w,h) refused: ...". The driver's largest
// texture also bounds the images the archive may decode from then on.
void runFramework(std::optional<std::pair<int, int>> size, const std::string& title,
                  Action startup, Action display, KeyHandler keyHandler = {},
                  KeyStateHandler keyStateHandler = {}, MotionHandler motionHandler = {});

// runFramework, with a message error turned into its text; other errors pass.
std::optional<std::string> runFrameworkCatching(std::optional<std::pair<int, int>> size,
                                                const std::string& title, Action startup,
                                                Action display, KeyHandler keyHandler = {},
                                                KeyStateHandler keyStateHandler = {},
                                                MotionHandler motionHandler = {});

}  // namespace framework::opengl::base
