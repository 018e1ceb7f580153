/*
 * Implements the window-system calls on Xlib and GLX. Lookups use the current context's display or
 * a lazily opened one, and requests run inside withErrorTrap, which synchronises, installs a
 * handler that records the first error code, then restores the previous handler. retitleMainWindow
 * chains the other calls: it finds the window by title with a depth-first, topmost-first search,
 * raises it (throwing on an X error), focuses it, stores a fixed title in both name properties,
 * and asks the window manager to activate it. enableVSync tries each swap-interval extension the
 * GLX string names and stops at the first entry point that resolves.
 */
#include "framework/x11window.h"

// Before Xlib, whose macros would clash with its names.
#include "framework/opengl/base.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <type_traits>
#include <vector>


namespace framework::x11window {

// WindowHandle and Xlib's Window must be the same type, so handles pass between the two without
// conversion.
static_assert(std::is_same<Window, WindowHandle>::value, "the header names X window ids by their type");

namespace {

// The display of the current OpenGL context (GLUT's), or one of our own
// when no context is current, kept to the end of the process.
Display* display() {
    if (Display* current = glXGetCurrentDisplay()) return current;
    // The static is initialised once; if the open fails it stays null, and callers that check for
    // null return early.
    static Display* own = XOpenDisplay(nullptr);
    return own;
}

const char* const newTitle = "this is the new title. oh, go and fuck yourself.";

// X reports request errors asynchronously; this catches the first one that a
// synchronised request sequence produces.
// Returns the code of the first error (0 for none); the errors do not reach
// Xlib's default handler, which would end the process.
int trappedError = 0;
int trapError(Display*, XErrorEvent* e) {
    // Only the first error is kept, and returning 0 lets Xlib carry on.
    if (trappedError == 0) trappedError = e->error_code;
    return 0;
}
template <typename F>
int withErrorTrap(Display* dpy, F&& requests) {
    // Flushes earlier requests so their errors arrive before the trap is installed and are not
    // charged to these requests.
    XSync(dpy, False);
    trappedError = 0;
    // trappedError is a single global, so only one trap can be active at a time.
    XErrorHandler previous = XSetErrorHandler(trapError);
    requests();
    // Waits until the server has handled these requests, so their errors are delivered while the
    // trap is still installed.
    XSync(dpy, False);
    XSetErrorHandler(previous);
    return trappedError;
}

std::optional<Window> searchTree(Display* dpy, Window w, const std::string& title) {
    char* name = nullptr;
    // XFetchName yields a name only when the window has one, and the copy is freed before
    // returning.
    if (XFetchName(dpy, w, &name) && name) {
        bool same = title == name;
        XFree(name);
        if (same) return w;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A failed query, for example on a window already destroyed, ends this branch without a
    // result.
    if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return std::nullopt;
    // Copies the children and frees Xlib's buffer before recursing. Children A, B, C are searched
    // C, B, A, each with its own subtree, and a window is checked before its children.
    std::vector<Window> list(children, children + count);
    if (children) XFree(children);
    // XQueryTree lists bottom to top; the topmost match is the one to find.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (auto found = searchTree(dpy, *it, title)) return found;
    }
    return std::nullopt;
}

}  // namespace

// Matches whole words only, so GLX_EXT_swap_control_tear alone yields nothing. The result order is
// always Ext, Mesa, Sgi, whatever the string's order.
std::vector<SwapControl> availableSwapControls(const std::string& glxExtensions) {
    const std::vector<std::string> words = opengl::base::splitExtensions(glxExtensions);
    auto has = [&](const char* name) { return std::find(words.begin(), words.end(), name) != words.end(); };
    std::vector<SwapControl> found;
    if (has("GLX_EXT_swap_control")) found.push_back(SwapControl::Ext);
    if (has("GLX_MESA_swap_control")) found.push_back(SwapControl::Mesa);
    if (has("GLX_SGI_swap_control")) found.push_back(SwapControl::Sgi);
    return found;
}

void enableVSync() {
    Display* dpy = glXGetCurrentDisplay();
    GLXDrawable drawable = glXGetCurrentDrawable();
    if (dpy && drawable) {
        const char* exts = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
        // A null extension string counts as empty, which leads to the message below.
        for (SwapControl how : availableSwapControls(exts ? exts : "")) {
            switch (how) {
                case SwapControl::Ext:
                    // An entry point that does not resolve falls through to the next extension in
                    // the list.
                    if (void* entry = getProcAddress("glXSwapIntervalEXT")) {
                        // The EXT function takes the display and drawable, while the MESA and SGI
                        // ones take only the interval, through callIntToBool.
                        reinterpret_cast<void (*)(Display*, GLXDrawable, int)>(entry)(dpy, drawable, 1);
                        return;
                    }
                    break;
                case SwapControl::Mesa:
                    if (void* entry = getProcAddress("glXSwapIntervalMESA")) {
                        callIntToBool(entry, 1);
                        return;
                    }
                    break;
                case SwapControl::Sgi:
                    if (void* entry = getProcAddress("glXSwapIntervalSGI")) {
                        callIntToBool(entry, 1);
                        return;
                    }
                    break;
            }
        }
    }
    // Also reached when there is no current display or drawable.
    std::cout << "wglSwapInterval not supported :(\n" << std::flush;
}

std::optional<WindowHandle> findWindowByTitle(const std::string& title) {
    Display* dpy = display();
    if (!dpy) return std::nullopt;
    std::optional<WindowHandle> found;
    // A window that goes away during the search is skipped, not fatal.
    withErrorTrap(dpy, [&] { found = searchTree(dpy, DefaultRootWindow(dpy), title); });
    return found;
}

WindowHandle focusWindow(WindowHandle window) {
    Display* dpy = display();
    if (!dpy) return 0;
    Window before = 0;
    int revert = 0;
    // The previous focus is read before it changes, and PointerRoot is returned as 0.
    XGetInputFocus(dpy, &before, &revert);
    // Errors from setting the focus, such as an unviewable window, are swallowed.
    withErrorTrap(dpy, [&] { XSetInputFocus(dpy, window, RevertToParent, CurrentTime); });
    return before == PointerRoot ? 0 : before;
}

bool bringToForeground(WindowHandle window) {
    Display* dpy = display();
    if (!dpy) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    // Builds the _NET_ACTIVE_WINDOW client message. Sending it to the root with the substructure
    // masks delivers it to the window manager.
    e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // the request comes from an application
    e.xclient.data.l[1] = CurrentTime;
    Status sent = XSendEvent(dpy, DefaultRootWindow(dpy), False,
                             SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy);
    // True only means the event was sent, not that the window manager activated the window.
    return sent != 0;
}

void retitleMainWindow(const std::string& title) {
    std::optional<WindowHandle> found = findWindowByTitle(title);
    if (!found) {
        std::cout << "finding our top-level window failed :(\n" << std::flush;
        return;
    }
    Display* dpy = display();
    Window w = *found;

    // Only a raise error is reported, as a runtime_error with the server's error text. Errors in
    // the later steps are ignored.
    if (int code = withErrorTrap(dpy, [&] { XRaiseWindow(dpy, w); })) {
        char text[256] = {0};
        XGetErrorText(dpy, code, text, sizeof text);
        throw std::runtime_error("BringWindowToTop: " + std::string(text) + " (error code: " +
                                 std::to_string(code) + ")");
    }
    focusWindow(w);
    // The same text is stored as the legacy name and as the UTF-8 _NET_WM_NAME property, whose
    // format-8 length is the byte count.
    const std::string title8 = newTitle;
    withErrorTrap(dpy, [&] {
        XStoreName(dpy, w, newTitle);
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False),
                        8, PropModeReplace, reinterpret_cast<const unsigned char*>(title8.data()),
                        static_cast<int>(title8.size()));
    });
    bringToForeground(w);
}

bool currentWindowExists() {
    Display* dpy = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!dpy || !drawable) return false;
    XWindowAttributes attributes;
    // Any trapped error, typically BadWindow for a destroyed window, gives false.
    return withErrorTrap(dpy, [&] { XGetWindowAttributes(dpy, drawable, &attributes); }) == 0;
}

void* getProcAddress(const std::string& name) {
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name.c_str())));
}

bool callIntToBool(void* entry, int argument) {
    // The entry must really have the signature int(int).
    return reinterpret_cast<int (*)(int)>(entry)(argument) != 0;
}

}  // namespace framework::x11window
