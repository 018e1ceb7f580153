// The "nebula" track: its name and its controllers' event lists. The lists are
// compiled in from the track data file by the build.
#pragma once

#include "recdata/base.h"

namespace recdata::nebula {

extern const char* const name;
// (controller, event list) pairs in ascending controller order.
base::ControllerLists controllers();

}  // namespace recdata::nebula
