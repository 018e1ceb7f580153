// How the archive commands answer a call that names nothing to work on.
#pragma once

#include <iostream>
#include <string>
#include <vector>

#include "util/failure.h"

namespace tools {

// With no arguments the usage goes to standard error and the command fails
// (status 1); asked for with --help or -h it goes to standard output, status 0.
// Returns only when there are arguments to work on.
inline void answerUsage(const std::vector<std::string>& args, const char* usage) {
    const bool asked = args.size() == 1 && (args[0] == "--help" || args[0] == "-h");
    if (!args.empty() && !asked) return;
    (asked ? std::cout : std::cerr) << usage;
    util::exitProcess(asked ? 0 : 1);
}

}  // namespace tools
