// hashes FILE...
//
// Prints "<name> -> <keyed digest>" for every FILE, in argument order, then
// "ok."; the digest is the one `pack` stores for that file. Every argument
// must be a readable regular file: the first that is not ends with
// "hashes: <reason>" on standard error and status 1. Without arguments, or
// with --help, it says how it is used.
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
    const std::vector<std::string> args(argv + 1, argv + argc);
    tools::answerUsage(args,
                       "usage: hashes FILE...\n"
                       "Lists the keyed digest of each FILE, as pack stores it.\n");
    try {
        files::packed::listFileHashes(args);
    } catch (const std::exception& e) {
        util::reportAndExit(e);
    }
    util::exitProcess(0);
}
