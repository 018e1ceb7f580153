// The three ways the program fails: a fatal line on standard output
// (status 1), an error raised as a message (reported by the entry, status 0),
// and everything else, which ends in the top-level report on standard error.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace util {

// Prints the line on standard output and ends the process with status 1.
[[noreturn]] void fatal(const std::string& line);

// An error raised as a message. Only the show's entry catches it.
struct MessageError : std::runtime_error {
    explicit MessageError(const std::string& message) : std::runtime_error(message) {}
};

// A user input/output error; its text reads "user error (" message ")".
struct UserError : std::runtime_error {
    explicit UserError(const std::string& message);
    std::string message;
};

// A failed pattern match: location, ": Non-exhaustive patterns in", a blank and what failed.
struct PatternFail : std::runtime_error {
    PatternFail(const std::string& location, const std::string& what);
};

// An error raised by a routine with a fixed message (intToBool, minMax, ...).
struct RoutineError : std::runtime_error {
    explicit RoutineError(const std::string& message) : std::runtime_error(message) {}
};

// The name the top-level report starts with; the entry sets it from argv[0].
void setProgramName(const std::string& argv0);
const std::string& programName();

// The top-level report: program name, ": " and the error's text on standard
// error, then exit with status 1. Standard output is flushed first.
[[noreturn]] void reportAndExit(const std::exception& e);
[[noreturn]] void reportAndExit(const std::string& text);

// Runs f; whatever it throws goes to the top-level report. For code called
// from C libraries, through which no exception may unwind.
template <typename F>
void guarded(F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        reportAndExit(e);
    } catch (...) {
        reportAndExit(std::string("unknown exception"));
    }
}

// Flushes standard output and ends the process with the status.
[[noreturn]] void exitProcess(int status);

}  // namespace util
