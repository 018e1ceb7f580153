// hashes FILE...
//
// Prints "<name> -> <keyed digest>" for every FILE, in argument order, then
// "ok."; the digest is the one `pack` stores for that file. Every argument
// must be a readable file: the first that is not ends with
// "hashes: <reason>" on standard error and status 1.
#include <exception>
#include <string>
#include <vector>

#include "files/packed_writer.h"
#include "util/failure.h"

int main(int argc, char** argv) {
    util::setProgramName(argv[0]);
    try {
        files::packed::listFileHashes(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        util::reportAndExit(e);
    }
    util::exitProcess(0);
}
