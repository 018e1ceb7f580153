// The window-system module as the show imports it.
#pragma once

#include "framework/win32window.h"

namespace framework {
namespace win32 = win32window;
}  // namespace framework
