// The window-system module as the show imports it.
#pragma once

#include "framework/x11window.h"

namespace framework {
namespace win32 = x11window;
}  // namespace framework
