/*
 * Runs the GLUT window and frame loop. runFramework checks the requested size, creates the window,
 * checks the driver's limits, OpenGL version and extensions, stores the handlers in Installed and
 * registers static GLUT callbacks that forward to them. Keyboard and mouse events pass through
 * keyMouseCallback into the key-state cell before the handlers run. Each frame, frameCallback
 * counts itself, honours the exit flag and resets GL state before drawing. A self-rearming timer
 * compares frame counts to notice a window that is not being drawn. State is shared through the
 * cells in base.h and the frame counters here.
 */
#include "framework/opengl/base.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cctype>
#include <iostream>
#include <string>

#include "files/packed_image.h"
#include "framework/x11window.h"
#include "util/failure.h"

namespace framework::opengl::base {

// Equal by code alone.
bool operator==(const Char& a, const Char& b) { return a.code == b.code; }
bool operator==(const SpecialKey& a, const SpecialKey& b) { return a.code == b.code; }
bool operator==(const Modifiers& a, const Modifiers& b) {
    return a.shift == b.shift && a.ctrl == b.ctrl && a.alt == b.alt;
}
bool operator==(const MyKeyState& a, const MyKeyState& b) {
    return a.ctrlDown == b.ctrlDown && a.altDown == b.altDown && a.shiftDown == b.shiftDown &&
           a.leftButtonDown == b.leftButtonDown && a.rightButtonDown == b.rightButtonDown;
}

// ---- Window size and exit ---------------------------------------------------

std::pair<int, int> getWindowSize() { return windowSizeVar().read(); }

// Takes the stored pair out before putting the new one back, so the previous size can be returned.
std::pair<int, int> setWindowSize(int width, int height) {
    std::pair<int, int> previous = windowSizeVar().take();
    windowSizeVar().put({width, height});
    return previous;
}

// The cell starts false, so the first call returns false and every later call returns true.
bool testAndRequestExit() {
    bool before = exitFlagVar().take();
    exitFlagVar().put(true);
    return before;
}

void requestExit() { testAndRequestExit(); }

void exitFramework() { util::exitProcess(0); }

// ---- OpenGL capability checks -----------------------------------------------

const std::vector<std::string> requiredExtensionsA = {
    "GL_ARB_texture_cube_map", "GL_ARB_multitexture", "GL_ARB_texture_env_combine",
    "GL_ARB_texture_env_dot3", "GL_EXT_multi_draw_arrays",
};

const std::vector<std::string> requiredExtensionsB = {
    "GL_ARB_shader_objects", "GL_ARB_vertex_program",       "GL_ARB_fragment_program",
    "GL_ARB_vertex_shader",  "GL_ARB_fragment_shader",      "GL_ARB_shading_language_100",
    "GL_EXT_framebuffer_object",
};

namespace {

// The lowest accepted version; checkVersion also builds its message from these.
const int requiredMajor = 1;
const int requiredMinor = 2;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A run of digits from pos; a number too large for int saturates, which
// still compares as a version far above the one required.
std::optional<int> digitsAt(const std::string& s, std::size_t& pos) {
    std::size_t start = pos;
    long long value = 0;
    while (pos < s.size() && isDigit(s[pos])) {
        // Capping at INT_MAX each step keeps value * 10 + 9 inside long long: "99999999999" yields
        // INT_MAX.
        value = std::min<long long>(value * 10 + (s[pos] - '0'), INT_MAX);
        ++pos;
    }
    if (pos == start) return std::nullopt;
    return static_cast<int>(value);
}

std::string glString(GLenum name) {
    const GLubyte* s = glGetString(name);
    // A null string becomes "", which parses as (-1, -1) and splits into no words, so both checks
    // then fail.
    return s ? reinterpret_cast<const char*>(s) : "";
}

}  // namespace

std::pair<int, int> parseVersion(const std::string& version) {
    std::size_t pos = 0;
    std::optional<int> major = digitsAt(version, pos);
    // "1.2.1 Mesa" yields (1, 2) and the rest is ignored; "2" with no dot yields (-1, -1).
    if (!major || pos >= version.size() || version[pos] != '.') return {-1, -1};
    ++pos;
    std::optional<int> minor = digitsAt(version, pos);
    if (!minor) return {-1, -1};
    return {*major, *minor};
}

std::vector<std::string> splitExtensions(const std::string& extensions) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    // Leading, repeated and trailing whitespace produce no empty words, because of the pos > start
    // test.
    while (pos < extensions.size()) {
        while (pos < extensions.size() && space(extensions[pos])) ++pos;
        std::size_t start = pos;
        while (pos < extensions.size() && !space(extensions[pos])) ++pos;
        if (pos > start) words.push_back(extensions.substr(start, pos - start));
    }
    return words;
}

std::vector<std::string> missingExtensions(const std::vector<std::string>& required,
                                           const std::vector<std::string>& present) {
    std::vector<std::string> missing;
    for (const auto& name : required) {
        if (std::find(present.begin(), present.end(), name) == present.end()) missing.push_back(name);
    }
    return missing;
}

std::string missingExtensionsMessage(const std::vector<std::string>& missing) {
    // Missing {A, B} gives the prefix, a line break, then "A, B.".
    std::string text = "The following OpenGL extensions are required but not supported: \n";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) text += ", ";
        text += missing[i];
    }
    return text + ".";
}

void checkVersion(const std::string& version) {
    auto [major, minor] = parseVersion(version);
    // "1.1" and (-1, -1) fail; "1.2" and "2.0" pass.
    if (major > requiredMajor || (major == requiredMajor && minor >= requiredMinor)) return;
    throw util::MessageError("OpenGL " + std::to_string(requiredMajor) + "." +
                             std::to_string(requiredMinor) + " required.");
}

void checkExtensions(const std::string& extensions) {
    const std::vector<std::string> words = splitExtensions(extensions);
    auto has = [&](const char* name) { return std::find(words.begin(), words.end(), name) != words.end(); };

    // Non-power-of-two support is only recorded and warned about; it is not required.
    const bool npot = has("GL_ARB_texture_non_power_of_two");
    npotSupportedVar().write(npot);
    if (!npot) {
        std::cout << "non-power-of-two textures not allowed.\nbut we will use them, so you are fucked :)\n"
                  << std::flush;
    }
    multisampleSupportedVar().write(has("GL_ARB_multisample"));

    // A then B: only the first list with gaps is reported, so a driver short in both sees only A's
    // names.
    for (const auto* list : {&requiredExtensionsA, &requiredExtensionsB}) {
        std::vector<std::string> missing = missingExtensions(*list, words);
        if (!missing.empty()) throw util::MessageError(missingExtensionsMessage(missing));
    }
}

// ---- Keyboard and mouse -----------------------------------------------------

Modifiers modifiersFromBits(int bits) {
    auto state = [bits](int bit) { return (bits & bit) ? KeyState::Down : KeyState::Up; };
    return Modifiers{state(GLUT_ACTIVE_SHIFT), state(GLUT_ACTIVE_CTRL), state(GLUT_ACTIVE_ALT)};
}

std::optional<MouseButton> mouseButtonFromGlut(int button) {
    switch (button) {
        case 0: return MouseButton::LeftButton;
        case 1: return MouseButton::MiddleButton;
        case 2: return MouseButton::RightButton;
        case 3: return MouseButton::WheelUp;
        case 4: return MouseButton::WheelDown;
        default: return std::nullopt;
    }
}

void keyMouseCallback(const KeyHandler& keyHandler, const KeyStateHandler& keyStateHandler,
                      const Key& key, KeyState state, const Modifiers& modifiers, Position) {
    // Every key or button event overwrites all three modifiers. Only the left and right buttons
    // are tracked; the middle button and the wheel leave both button fields as they were.
    keyStateVar().modify([&](MyKeyState& s) {
        s.ctrlDown = modifiers.ctrl == KeyState::Down;
        s.altDown = modifiers.alt == KeyState::Down;
        s.shiftDown = modifiers.shift == KeyState::Down;
        if (const auto* button = std::get_if<MouseButton>(&key)) {
            if (*button == MouseButton::LeftButton) s.leftButtonDown = state == KeyState::Down;
            if (*button == MouseButton::RightButton) s.rightButtonDown = state == KeyState::Down;
        }
    });
    // The state is updated before the key handler, so getKeyState inside it already reflects this
    // event; the key-state handler then gets a fresh read taken after the key handler returns.
    if (keyHandler) keyHandler(key, state, modifiers);
    MyKeyState now = keyStateVar().read();
    if (keyStateHandler) keyStateHandler(now);
}

void motionCallback(const MotionHandler& handler, bool buttonHeld, Position position) {
    MyKeyState now = keyStateVar().read();
    if (handler) handler(buttonHeld, now, position);
}

MyKeyState getKeyState() { return keyStateVar().read(); }

// ---- Frame loop ---------------------------------------------------------------

namespace {

using ActiveTextureFn = void (*)(GLenum);

// Fetched from the driver on first use, once a context is current.
ActiveTextureFn activeTexture() {
    // A static, fetched once on first call; a null result stays null, so every later call throws
    // again.
    static ActiveTextureFn fn =
        reinterpret_cast<ActiveTextureFn>(x11window::getProcAddress("glActiveTextureARB"));
    if (!fn) throw util::RoutineError("glActiveTextureARB not available");
    return fn;
}

void setTextureWrap(GLenum target) {
    // Sets wrapping on whatever texture is bound to the target on the active unit.
    for (GLenum coord : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
        glTexParameteri(target, coord, GL_REPEAT);
    }
}

void resetTextureTargets() {
    for (GLenum target : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP}) {
        glDisable(target);
        setTextureWrap(target);
    }
}

void resetTextureUnits() {
    // Units 0 to 3; this leaves unit 3 active, which is why resetGLState selects unit 0
    // afterwards.
    for (GLenum unit = 0; unit < 4; ++unit) {
        activeTexture()(GL_TEXTURE0 + unit);
        resetTextureTargets();
    }
}

// What runFramework hands to GLUT's callbacks; main thread only.
struct Installed {
    Action display;
    KeyHandler keyHandler;
    KeyStateHandler keyStateHandler;
    MotionHandler motionHandler;
    Action undrawn;
};
Installed& installed() {
    static Installed i;
    return i;
}

void onKeyEvent(const Key& key, KeyState state, int x, int y) {
    util::guarded([&] {
        keyMouseCallback(installed().keyHandler, installed().keyStateHandler, key, state,
                         modifiersFromBits(glutGetModifiers()), Position{x, y});
    });
}

// Frames begun since start, and as the latest tick saw them; main thread only.
unsigned long framesBegun = 0;
// Empty until the first tick, and an empty optional never equals framesBegun, so the undrawn check
// can run at the earliest on the second tick.
std::optional<unsigned long> framesAtTick;

void glutDisplay() {
    util::guarded([] { frameCallback(installed().display); });
}

// GLUT runs timers between frames, and a visible window gets a frame on
// every pass of its loop, so two ticks with no frame between them mean the
// window is not being drawn.
void glutUndrawnTimer(int) {
    util::guarded([] {
        if (framesAtTick == framesBegun) {
            // Another client may have destroyed the window; then no frame
            // ever comes again, and GLUT does not say so.
            if (!x11window::currentWindowExists()) throw util::RoutineError("the window was destroyed");
            if (installed().undrawn) installed().undrawn();
            if (exitFlagVar().read()) exitFramework();
        }
        framesAtTick = framesBegun;
        // A GLUT timer fires once, so each tick arms the next.
        glutTimerFunc(undrawnCheckMs, glutUndrawnTimer, 0);
    });
}

void glutReshape(int w, int h) {
    util::guarded([&] { reshapeWindow(w, h); });
}
void glutKeyboard(unsigned char c, int x, int y) { onKeyEvent(Char{c}, KeyState::Down, x, y); }
void glutKeyboardUp(unsigned char c, int x, int y) { onKeyEvent(Char{c}, KeyState::Up, x, y); }
void glutSpecial(int k, int x, int y) { onKeyEvent(SpecialKey{k}, KeyState::Down, x, y); }
void glutSpecialUp(int k, int x, int y) { onKeyEvent(SpecialKey{k}, KeyState::Up, x, y); }
void glutMouse(int button, int state, int x, int y) {
    // Buttons past 4 are dropped without an event.
    if (std::optional<MouseButton> b = mouseButtonFromGlut(button)) {
        onKeyEvent(*b, state == GLUT_DOWN ? KeyState::Down : KeyState::Up, x, y);
    }
}
void glutMotion(int x, int y) {
    util::guarded([&] { motionCallback(installed().motionHandler, true, Position{x, y}); });
}
void glutPassiveMotion(int x, int y) {
    util::guarded([&] { motionCallback(installed().motionHandler, false, Position{x, y}); });
}

// X11 carries a window's width and height as 16-bit numbers, and 0 is no size.
constexpr int windowSystemLargest = 65535;

void refuseWindowSize(int w, int h, const char* who, int largestW, int largestH) {
    throw util::RoutineError("window size (" + std::to_string(w) + "," + std::to_string(h) + ") refused: " + who +
                             " takes sizes from (1,1) to (" + std::to_string(largestW) + "," +
                             std::to_string(largestH) + ")");
}

// Before any window exists: a size X would wrap round or replace with its
// own default never reaches it.
void checkWindowSystemSize(int w, int h) {
    // A width of 0 or 70000 is refused here.
    if (w < 1 || h < 1 || w > windowSystemLargest || h > windowSystemLargest)
        refuseWindowSize(w, h, "the window system", windowSystemLargest, windowSystemLargest);
}

// With the context current and before anything is drawn: the frame's
// viewport and the screen-sized textures must fit the driver.
void checkDriverSize(int w, int h) {
    GLint texture = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // The smaller limit per axis: texture 8192 with viewport 16384 x 16384 allows up to 8192 x
    // 8192.
    const int largestW = std::min(texture, viewport[0]);
    const int largestH = std::min(texture, viewport[1]);
    if (w > largestW || h > largestH) refuseWindowSize(w, h, "the OpenGL driver", largestW, largestH);
    files::packed::setLargestImageSide(texture);
}

}  // namespace

void resetGLState(int width, int height) {
    glViewport(0, 0, width, height);
    // Each stack is set to identity; the loop ends with modelview selected.
    for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    // Opaque white, so drawsNothing sees alpha 1 at the start of every frame.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    resetTextureUnits();
    // The texture environment applies to the active unit, so unit 0 is selected first.
    activeTexture()(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}

void resetFrameState() {
    // The scissor test is switched off only here, not in resetGLState.
    glDisable(GL_SCISSOR_TEST);
    auto [w, h] = getWindowSize();
    resetGLState(w, h);
}

void frameCallback(const Action& display) {
    // Counted before the exit check, so the undrawn timer still sees this frame as begun.
    ++framesBegun;
    if (exitFlagVar().read()) exitFramework();
    resetFrameState();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (display) display();
    // Posting the next redisplay keeps frames coming without waiting for a reshape or expose.
    glutPostRedisplay();
    glutSwapBuffers();
}

void setUndrawnCheck(Action check) { installed().undrawn = std::move(check); }

void reshapeWindow(int width, int height) {
    // Only the cell changes here; the next frame's resetFrameState applies the new viewport.
    setWindowSize(width, height);
    glutPostRedisplay();
}

void runFramework(std::optional<std::pair<int, int>> size, const std::string& title, Action startup,
                  Action display, KeyHandler keyHandler, KeyStateHandler keyStateHandler,
                  MotionHandler motionHandler) {
    // GLUT gets a one-word argv, so no command-line options reach it.
    int argc = 1;
    char programName[] = "gfxscaffold";
    char* argv[] = {programName, nullptr};
    glutInit(&argc, argv);

    // Without a size, the screen's size is used and the window goes full screen below.
    const int w = size ? size->first : glutGet(GLUT_SCREEN_WIDTH);
    const int h = size ? size->second : glutGet(GLUT_SCREEN_HEIGHT);
    checkWindowSystemSize(w, h);
    glutInitDisplayMode(GLUT_RGBA | GLUT_ALPHA | GLUT_DEPTH | GLUT_DOUBLE);
    glutInitWindowSize(w, h);
    // Recorded before the window exists, so the first frame can read a size before any reshape has
    // come.
    windowSizeVar().write({w, h});
    glutCreateWindow(title.c_str());
    // After window creation, because the limit queries need a current context; the same holds for
    // the version and extension strings below.
    checkDriverSize(w, h);
    glDrawBuffer(GL_BACK);
    if (!size) glutFullScreen();
    glutSetCursor(GLUT_CURSOR_NONE);
    glutWarpPointer(100, 100);

    checkVersion(glString(GL_VERSION));
    checkExtensions(glString(GL_EXTENSIONS));

    // Handlers are stored before any callback is registered, so no callback sees an empty
    // Installed.
    Installed& i = installed();
    i.display = std::move(display);
    i.keyHandler = std::move(keyHandler);
    i.keyStateHandler = std::move(keyStateHandler);
    i.motionHandler = std::move(motionHandler);
    glutDisplayFunc(glutDisplay);
    glutReshapeFunc(glutReshape);
    glutKeyboardFunc(glutKeyboard);
    glutKeyboardUpFunc(glutKeyboardUp);
    glutSpecialFunc(glutSpecial);
    glutSpecialUpFunc(glutSpecialUp);
    glutMouseFunc(glutMouse);
    // Motion callbacks are registered only when a handler is given.
    if (i.motionHandler) {
        glutMotionFunc(glutMotion);
        glutPassiveMotionFunc(glutPassiveMotion);
    }
    glutTimerFunc(undrawnCheckMs, glutUndrawnTimer, 0);

    // Runs after every check and before the loop; an error thrown here leaves runFramework.
    if (startup) startup();
    glutMainLoop();
}

std::optional<std::string> runFrameworkCatching(std::optional<std::pair<int, int>> size,
                                                const std::string& title, Action startup,
                                                Action display, KeyHandler keyHandler,
                                                KeyStateHandler keyStateHandler,
                                                MotionHandler motionHandler) {
    try {
        runFramework(std::move(size), title, std::move(startup), std::move(display), std::move(keyHandler),
                     std::move(keyStateHandler), std::move(motionHandler));
    } catch (const util::MessageError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

}  // namespace framework::opengl::base
