// Running jobs on several threads with results in order, and the scan and fix of file lists.
#include "files/batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "files/ordered_jobs.h"

namespace ostrivane {
namespace {

TEST(RunInOrder, DeliversEveryResultInOrderWithBoundedResultsInFlight) {
  for (const unsigned jobs : {1u, 2u, 3u, 8u}) {
    for (const std::size_t count : {0u, 1u, 5u, 200u}) {
      std::atomic<std::size_t> started{0};
      std::atomic<std::size_t> delivered{0};
      std::atomic<std::size_t> most_ahead{0};
      std::vector<std::size_t> order;
      run_in_order<std::size_t>(
          count, jobs,
          [&](std::size_t i) {
            ++started;
            // How far ahead of delivery the threads have run: the in-flight results.
            const std::size_t ahead = i + 1 - delivered.load();
            std::size_t seen = most_ahead.load();
            while (ahead > seen && !most_ahead.compare_exchange_weak(seen, ahead)) {
            }
            return i * i;
          },
          [&](std::size_t i, std::size_t& result) {
            EXPECT_EQ(result, i * i);
            order.push_back(i);
            ++delivered;
          });
      ASSERT_EQ(order.size(), count) << jobs << " jobs";
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(order[i], i);
      // The window of WINDOW_PER_JOB x jobs, plus the result being delivered.
      EXPECT_LE(most_ahead.load(), WINDOW_PER_JOB * jobs + 1) << jobs << " jobs";
    }
  }
}

TEST(RunInOrder, AFailureStopsTheRunAndIsRethrown) {
  for (const unsigned jobs : {1u, 4u}) {
    std::atomic<std::size_t> worked{0};
    EXPECT_THROW(run_in_order<int>(
                     1000, jobs,
                     [&](std::size_t i) {
                       ++worked;
                       if (i == 10) throw std::runtime_error("work failed");
                       return 0;
                     },
                     [](std::size_t, int&) {}),
                 std::runtime_error);
    EXPECT_LT(worked.load(), 100u) << jobs << " jobs";
    std::size_t delivered = 0;
    EXPECT_THROW(run_in_order<int>(
                     1000, jobs, [](std::size_t) { return 0; },
                     [&](std::size_t i, int&) {
                       ++delivered;
                       if (i == 3) throw std::logic_error("deliver failed");
                     }),
                 std::logic_error);
    EXPECT_EQ(delivered, 4u);
  }
}

TEST(ScanSummary, CountsEachStatus) {
  ScanCounts counts;
  counts.files = 3;
  std::vector<Hit> hits(5);
  hits[0].status = "fixable";
  hits[1].status = "fixable";
  hits[2].status = "review";
  hits[3].status = "read-error";
  hits[4].status = "other";
  count_hits(counts, hits);
  EXPECT_EQ(scan_summary(counts), "Scanned 3 file(s) | 2 fixable | 1 review | 2 error(s)");
  EXPECT_EQ(scan_summary(ScanCounts{}), "Scanned 0 file(s) | 0 fixable | 0 review | 0 error(s)");
}

}  // namespace
}  // namespace ostrivane
