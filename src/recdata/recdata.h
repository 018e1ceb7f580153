// The track table: the ten recorded tracks by name, each an ordered map from
// controller number to its event list. Compiled into the program from the
// track data file; built on first use and never changed.
#pragma once

#include <map>
#include <string>

#include "recdata/base.h"

namespace recdata {

using base::Ev;
using base::EventList;
// Controller number to event list.
using Track = std::map<int, EventList>;
// Track name to track.
using TrackTable = std::map<std::string, Track>;

// The complete table, computed the first time it is asked for.
const TrackTable& trackTable();

}  // namespace recdata
