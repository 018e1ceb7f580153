// pack FILE...
//
// Writes "stuff.dat" into the folder that holds this executable (not the
// current directory); when that is a symbolic link, the file it leads to is
// written and the link stays. Each FILE becomes one scrambled entry, in
// argument order, named exactly as typed (directory part and separators
// included; at most 60 bytes) and read relative to the current directory.
// There are no options: every argument is a file name. Names that do not
// exist, and folders, are skipped silently; a name that cannot be looked up
// (an unsearchable folder on its way, a loop of links) is an error.
// Output: "output = <archive path>", then for each file "processing <name>",
// "size = <bytes>", "readed", "<name> -> <keyed digest>", and last "ok.".
// The new archive replaces the old one only when it is complete. An input
// that is not a regular file, an unreadable one, one whose length differs
// from its size, a name longer than 60 bytes, the archive itself as an input,
// nothing to pack, a failed write (the file-size limit included) or standard
// output that cannot be written ends with "pack: <reason>" on standard error
// and status 1, the old archive untouched. A signal that ends it takes the half-made archive with it.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "files/packed_writer.h"
#include "util/failure.h"
#include "util/standard_streams.h"

int main(int argc, char** argv) {
    util::openStandardStreams();
    util::setProgramName(argv[0]);
    // Progress lines leave at once, so a reader that went away (pack | head)
    // stops the writer at once, before it replaces the archive.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Going past the file-size limit (ulimit -f) is a failed write, reported
    // like any other, not a death by signal.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        files::packed::packArchive(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        util::reportAndExit(e);
    }
    util::exitProcess(0);
}
