// The window and the frame loop: the window-size cell, the support flags the
// capability checks fill, the exit flag, and the framework's entry.
#pragma once

#include <utility>

#include "util/cell.h"

namespace framework::opengl::base {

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

}  // namespace framework::opengl::base
