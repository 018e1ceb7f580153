// Death tests of code that reports on standard output: EXPECT_EXIT reads only
// standard error, so the child sends its output there and the test matches
// the exact text.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace testsupport {

// Inside the death-test child, before the code under test runs.
inline void stdoutToStderr() {
    std::fflush(stdout);
    dup2(2, 1);
}

// A regular expression matching exactly this output and nothing around it.
inline std::string exactly(const std::string& text) {
    std::string pattern = "^";
    for (char c : text) {
        if (std::string(".[]{}()\\*+?^$|").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

}  // namespace testsupport

// The statement ends the process with the status, having printed exactly the
// text on standard output (and nothing on standard error).
#define EXPECT_STDOUT_EXIT(statement, status, text)         \
    EXPECT_EXIT(                                            \
        {                                                   \
            testsupport::stdoutToStderr();                  \
            statement;                                      \
        },                                                  \
        testing::ExitedWithCode(status), testsupport::exactly(text))
