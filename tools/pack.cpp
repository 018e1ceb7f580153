// pack FILE...
//
// Writes "stuff.dat" into the folder that holds this executable (not the
// current directory), truncating any earlier one. Each FILE becomes one
// scrambled entry, in argument order, named exactly as typed (directory part
// and separators included; at most 60 bytes) and read relative to the current
// directory. Arguments that are not existing files are skipped silently.
// Output: "output = <archive path>", then for each file "processing <name>",
// "size = <bytes>", "readed", "<name> -> <keyed digest>", and last "ok.".
// An unreadable input or a name longer than 60 bytes ends with
// "pack: <reason>" on standard error and status 1; the entries before it stay.
#include <exception>
#include <string>
#include <vector>

#include "files/packed_writer.h"
#include "util/failure.h"

int main(int argc, char** argv) {
    util::setProgramName(argv[0]);
    try {
        files::packed::packArchive(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        util::reportAndExit(e);
    }
    util::exitProcess(0);
}
