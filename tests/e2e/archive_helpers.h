// Shared by the archive and pack end-to-end tests: a temporary demo folder
// holding copies of pack, hashes and the archive probe, and running them
// from a chosen working directory.
#pragma once

#include <string>
#include <vector>

#include "child.h"

namespace archivetest {

inline std::string probePath() { return ARCHIVE_PROBE; }

struct DemoDir : testsupport::TempDir {
    DemoDir() {
        copyFromDemo({"pack", "hashes"});
        testsupport::copyFile(probePath(), file("archive_probe"));
    }
    // Runs a program of this folder with the working directory cwd.
    testsupport::RunResult runIn(const std::string& cwd, const std::string& program,
                                 const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {file(program)};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::runIn(cwd, argv);
    }
    testsupport::RunResult run(const std::string& program, const std::vector<std::string>& args) const {
        return runIn(path(), program, args);
    }
};

inline void putWord(std::string& bytes, std::size_t offset, std::uint32_t w) {
    for (int i = 0; i < 4; ++i) bytes[offset + std::size_t(i)] = char(w >> (8 * i));
}

}  // namespace archivetest
