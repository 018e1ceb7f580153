// What the scripts share (scripts/common.bash): a job's status is the status
// its command ended with, however often the script is stopped and taken up
// again meanwhile (Ctrl+Z, then fg) while a trap takes note of each going on.
#include <child.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "script_tree.h"

namespace {

TEST(Jobs, KeepTheirStatusAndEndThroughStopsAndContinues) {
    testsupport::TempDir tree;
    scripttree::copyScripts(tree, {});
    // Short jobs, so that stops land before, during and just as they end.
    tree.write("scripts/jobs",
               "#!/usr/bin/env bash\n"
               "set -euo pipefail\n"
               "source \"$(dirname -- \"$0\")/common.bash\"\n"
               "continued=0\n"
               "trap 'continued=$((continued + 1))' CONT\n"
               "for ((i = 0; i < 100; i++)); do\n"
               "  s=0; job sleep 0.01 || s=$?; [ $s = 0 ] || echo \"sleep 0.01 said $s\"\n"
               "  s=0; job sh -c 'exit 3' || s=$?; [ $s = 3 ] || echo \"exit 3 said $s\"\n"
               "done\n"
               "echo \"continued $continued times\" >&2\n");
    std::filesystem::permissions(tree.file("scripts/jobs"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    testsupport::Child child = testsupport::start({tree.file("scripts/jobs")});
    // The whole group, as the terminal stops a job, at random moments; the
    // jobs take as long as the machine makes them, so the stops keep coming
    // until the script has ended (a wait that sleeps on for ever ends it at
    // the patience).
    std::minstd_rand random(7);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::patienceSeconds);
    testsupport::progress("stopping and continuing the script until it ends");
    while (testsupport::running(child) && std::chrono::steady_clock::now() < deadline) {
        ::kill(-child.pid, SIGTSTP);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(-child.pid, SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 50));
    }
    const auto r = testsupport::finish(child, 10);
    EXPECT_EQ(r.status, 0) << testsupport::describe(r);
    // Every status as its command gave it.
    EXPECT_EQ(r.out, "") << testsupport::describe(r);
    EXPECT_NE(r.err.find("continued "), std::string::npos) << testsupport::describe(r);
    EXPECT_EQ(r.err.find("continued 0 times"), std::string::npos) << "no stop landed: " << testsupport::describe(r);
}

}  // namespace
