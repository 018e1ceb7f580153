/*
 * Checks the messages of util's error types and how fatal and guarded end the process.
 */
#include "util/failure.h"

#include <gtest/gtest.h>

#include <iostream>

#include "death.h"

TEST(Failure, ErrorTextsOfEachKind) {
    EXPECT_STREQ(util::UserError("texture 'x' not found!").what(), "user error (texture 'x' not found!)");
    EXPECT_STREQ(util::PatternFail("tarvelon.hs:(1,1)-(2,2)", "function hue").what(),
                 "tarvelon.hs:(1,1)-(2,2): Non-exhaustive patterns in function hue");
}

TEST(FailureDeathTest, FatalPrintsOnStandardOutputWithStatus1) {
    // Status 1 and the exact text, final line feed included, are required.
    EXPECT_STDOUT_EXIT(util::fatal("fatal error: demo executable not found"), 1,
                       "fatal error: demo executable not found\n");
}

TEST(FailureDeathTest, TopLevelReportNamesTheProgram) {
    // The report is expected to carry only the last part of the name set here, not its whole path.
    util::setProgramName("/some/where/tarvelon");
    EXPECT_EXIT(util::guarded([] { throw util::UserError("boom"); }), testing::ExitedWithCode(1),
                "^tarvelon: user error \\(boom\\)\n$");
}
