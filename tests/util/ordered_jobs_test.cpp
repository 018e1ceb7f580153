/*
 * Tests util::OrderedJobs, which runs one job per index on worker threads and hands results back
 * through take in index order. A job's exception is rethrown by take for that index, and no job
 * starts more than the look-ahead past the result being taken, even when the object is destroyed
 * early.
 */
#include "util/ordered_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

TEST(OrderedJobs, ResultsAndErrorsComeInOrderWithinTheLookAhead) {
    const std::size_t ahead = 3;
    std::mutex m;
    std::set<std::size_t> started;
    util::OrderedJobs<std::string> jobs(
        10,
        [&](std::size_t i) {
            {
                std::lock_guard<std::mutex> lock(m);
                started.insert(i);
            }
            if (i == 4) throw std::runtime_error("job 4");
            return std::to_string(i * i);
        },
        4, ahead);
    for (std::size_t i = 0; i < 10; ++i) {
        if (i == 4) {
            EXPECT_THROW(jobs.take(i), std::runtime_error);
        } else {
            EXPECT_EQ(jobs.take(i), std::to_string(i * i));
        }
        std::lock_guard<std::mutex> lock(m);
        // With ahead 3, once result 2 is taken the highest started index must be at most 4.
        EXPECT_LT(*started.rbegin(), i + ahead) << "started too far ahead of result " << i;
    }
}

TEST(OrderedJobs, LeavingEarlyStartsNoFurtherJobs) {
    std::atomic<int> ran{0};
    {
        util::OrderedJobs<int> jobs(
            100, [&](std::size_t i) { return ++ran, int(i); }, 2, 2);
        EXPECT_EQ(jobs.take(0), 0);
    }
    // Only jobs within the look-ahead of result 0 may have run.
    EXPECT_LE(ran.load(), 2);
    EXPECT_GE(ran.load(), 1);
}
