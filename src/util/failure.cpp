/*
 * Implements the process-ending routines and the error types' texts. Every exit flushes both
 * standard streams, then ends with _Exit, so no exit handlers or static destructors run.
 */
#include "util/failure.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace util {

namespace {
std::string& nameSlot() {
    // The name reported until setProgramName replaces it.
    static std::string name = "tarvelon";
    return name;
}
}  // namespace

void exitProcess(int status) {
    std::cout.flush();
    std::fflush(stdout);
    std::cerr.flush();
    std::fflush(stderr);
    std::_Exit(status);
}

void fatal(const std::string& line) {
    std::cout << line << '\n';
    exitProcess(1);
}

UserError::UserError(const std::string& m) : std::runtime_error("user error (" + m + ")"), message(m) {}

PatternFail::PatternFail(const std::string& location, const std::string& what)
    : std::runtime_error(location + ": Non-exhaustive patterns in " + what) {}

void setProgramName(const std::string& argv0) {
    std::string::size_type cut = argv0.find_last_of("/\\");
    // Keeps only the last path component: "/usr/bin/tool" gives "tool".
    nameSlot() = cut == std::string::npos ? argv0 : argv0.substr(cut + 1);
}

const std::string& programName() { return nameSlot(); }

void reportAndExit(const std::string& text) {
    // Flushing standard output first keeps earlier output ahead of the report.
    std::cout.flush();
    std::fflush(stdout);
    std::cerr << programName() << ": " << text << '\n';
    exitProcess(1);
}

void reportAndExit(const std::exception& e) { reportAndExit(std::string(e.what())); }

}  // namespace util
