// hashes FILE...
//
// Prints "<name> -> <keyed digest>" for every FILE, in argument order, then
// "ok."; the digest is the one `pack` stores for that file. With no FILE it
// prints only "ok.". There are no options: every argument is a file name.
// Every argument must be a readable regular file whose length is its size:
// the first that is not ends with "hashes: <reason>" on standard error and
// status 1, and so does standard output that cannot be written.
#include <csignal>
#include <exception>
#include <string>
#include <vector>

#include "files/packed_writer.h"
#include "util/failure.h"
#include "util/standard_streams.h"

int main(int argc, char** argv) {
    util::openStandardStreams();
    util::setProgramName(argv[0]);
    // Going past the file-size limit (ulimit -f) is a failed write, reported
    // like any other, not a death by signal.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        files::packed::listFileHashes(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        util::reportAndExit(e);
    }
    util::exitProcess(0);
}
