/*
 * Builds the track table once from the ten compiled-in tracks. Each track supplies a name and a
 * function returning its controller lists, and every caller gets a reference to the single static
 * copy.
 */
#include "recdata/recdata.h"


#include "recdata/blur.h"
#include "recdata/endscreen.h"
#include "recdata/finalfade.h"
#include "recdata/moirezaj1.h"
#include "recdata/moirezaj2.h"
#include "recdata/nebula.h"
#include "recdata/psy02.h"
#include "recdata/psy15.h"
#include "recdata/spektrum.h"
#include "recdata/tajak.h"

namespace recdata {
namespace {

TrackTable buildTable() {
    const std::pair<const char*, base::ControllerLists (*)()> tracks[] = {
        {spektrum::name, spektrum::controllers},   {nebula::name, nebula::controllers},
        {psy02::name, psy02::controllers},         {psy15::name, psy15::controllers},
        {blur::name, blur::controllers},           {moirezaj1::name, moirezaj1::controllers},
        {moirezaj2::name, moirezaj2::controllers}, {tajak::name, tajak::controllers},
        {endscreen::name, endscreen::controllers}, {finalfade::name, finalfade::controllers},
    };
    TrackTable table;
    for (const auto& [name, controllers] : tracks) {
        Track track;
        // emplace does not replace, so a repeated controller keeps its first list. Each list is
        // moved out of the temporary result.
        for (auto& [controller, events] : controllers()) track.emplace(controller, std::move(events));
        // A repeated track name likewise keeps the first track.
        table.emplace(name, std::move(track));
    }
    return table;
}

}  // namespace

const TrackTable& trackTable() {
    // Initialised once on the first call; later calls return the same table.
    static const TrackTable table = buildTable();
    return table;
}

}  // namespace recdata
