// The framework's direct calls into the window system, X11 and GLX: vertical
// sync through the GLX swap-interval extensions, entry points fetched by
// name, and finding, raising and retitling a top-level window. The show was
// first written against the Win32 API; what each call here stands in for:
//   findWindowByTitle   FindWindowW
//   bringToForeground   BringWindowToTop and SetForegroundWindow
//   focusWindow         SetFocus
//   retitleMainWindow   FindWindowW, BringWindowToTop, SetFocus, SendMessageW
//                       with WM_SETTEXT, SetForegroundWindow, in that order
//   enableVSync         wglSwapIntervalEXT
//   getProcAddress      wglGetProcAddress
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace framework::x11window {

// An X window id. Xlib stays out of this header: its macros (None, Bool,
// Status, True...) would leak into every file that includes it.
using WindowHandle = unsigned long;

// The GLX swap-interval extensions, in the order they are tried.
enum class SwapControl { Ext, Mesa, Sgi };

// The swap-interval extensions a GLX extension string names, in that order.
std::vector<SwapControl> availableSwapControls(const std::string& glxExtensions);

// Swap interval 1 on the current context's drawable, or the line
// "wglSwapInterval not supported :(" when the driver offers no way to set it.
void enableVSync();

// Finds the window with the title, raises and focuses it and gives it a fixed
// new title; a line on standard output when there is no such window.
void retitleMainWindow(const std::string& title);

// The first window, depth first from the root, whose name is the title.
std::optional<WindowHandle> findWindowByTitle(const std::string& title);

// Gives the window the keyboard focus; returns the window that had it (0 for none).
WindowHandle focusWindow(WindowHandle window);

// Asks the window manager to activate the window; true when the request was sent.
bool bringToForeground(WindowHandle window);

// Whether the window of the current OpenGL context is still there (false
// without one). Another client may destroy it, and GLUT then just stops
// drawing. One round trip to the server.
bool currentWindowExists();

// The entry point of the OpenGL or GLX function of that name, or null.
void* getProcAddress(const std::string& name);

// Calls an entry point taking one int; true when it returned non-zero.
bool callIntToBool(void* entry, int argument);

}  // namespace framework::x11window
