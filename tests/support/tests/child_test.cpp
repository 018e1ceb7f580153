// The support's waits end as soon as what they wait for can no longer come:
// the child has ended. Either would otherwise go on for the whole patience.
#include <gtest/gtest.h>

#include <chrono>

#include "child.h"

TEST(Child, AWaitEndsWithTheChildThatCouldHaveMadeItsEvidence) {
    testsupport::Child c = testsupport::start({"/bin/sh", "-c", "echo no window here; exit 3"});
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(testsupport::waitFor(c, [] { return false; }));
    // Gone on to the end, the wait would have taken the whole patience.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(),
              testsupport::patienceSeconds);
    const testsupport::RunResult r = testsupport::finish(c, 10);
    EXPECT_EQ(r.out, "no window here\n");
    EXPECT_EQ(r.status, 3);
}

// A background job the child left holds both streams open: the child's end
// ends the wait for them, and the job goes with the child's group.
TEST(Child, FinishingEndsWithTheChildThoughWhatItLeftHoldsItsStreams) {
    testsupport::Child c = testsupport::start({"/bin/sh", "-c", "sleep 100000 & echo left a job"});
    const testsupport::RunResult r = testsupport::finish(c, testsupport::patienceSeconds);
    SCOPED_TRACE(testsupport::describe(r));
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.out, "left a job\n");
    EXPECT_EQ(r.status, 0);
}
