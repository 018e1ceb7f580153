// pack FILE...
//
// Writes "stuff.dat" into the folder that holds this executable (not the
// current directory). Each FILE becomes one scrambled entry, in argument
// order, named exactly as typed (directory part and separators included; at
// most 60 bytes) and read relative to the current directory. Arguments that
// are not existing files are skipped silently.
// Output: "output = <archive path>", then for each file "processing <name>",
// "size = <bytes>", "readed", "<name> -> <keyed digest>", and last "ok.".
// The new archive replaces the old one only when it is complete. An input
// that is not a regular file, an unreadable one, a name longer than 60 bytes,
// the archive itself as an input, or nothing to pack ends with
// "pack: <reason>" on standard error and status 1, the old archive untouched.
// Without arguments, or with --help, it says how it is used.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "files/packed_writer.h"
#include "tools/usage.h"
#include "util/failure.h"
#include "util/standard_streams.h"

int main(int argc, char** argv) {
    util::openStandardStreams();
    util::setProgramName(argv[0]);
    // Progress lines leave at once, so a reader that went away (pack | head)
    // stops the writer at once, before it replaces the archive.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::vector<std::string> args(argv + 1, argv + argc);
    tools::answerUsage(args,
                       "usage: pack FILE...\n"
                       "Writes stuff.dat beside this program: one scrambled entry per FILE, named as typed.\n");
    try {
        files::packed::packArchive(args);
    } catch (const std::exception& e) {
        util::reportAndExit(e);
    }
    util::exitProcess(0);
}
