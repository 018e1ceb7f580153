// Descriptors 0, 1 and 2 as the program's first act: a descriptor the parent
// left closed would otherwise be handed to the next file or connection we
// open, and our output would land inside it.
#pragma once

namespace util {

// Opens /dev/null onto each of descriptors 0-2 that is closed. Call it before
// anything else opens a file. Ends the process with status 127 when even
// /dev/null cannot be opened: there is then nowhere safe to write.
void openStandardStreams() noexcept;

}  // namespace util
