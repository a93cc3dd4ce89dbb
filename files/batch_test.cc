// Running jobs on several threads with results in order, and the scan and fix of file lists.
#include "files/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "files/ordered_jobs.h"
#include "files/test_support.h"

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

// Scanned by one job, a file's records come in parts, in order, so that a file with millions
// of them never holds them all; by several jobs each file's come at once. Either way every
// file is given, also one without records.
TEST(ScanFiles, HandsOnEveryRecordInOrderInPartsOrWhole) {
  testing::TempDir dir;
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "'''\\d'''\n";
  testing::write_bytes(dir / "many.py", many);
  testing::write_bytes(dir / "none.py", "x = 1\n");
  const std::vector<std::string> files{(dir / "many.py").native(), (dir / "none.py").native()};
  for (const unsigned jobs : {1u, 2u}) {
    std::vector<std::size_t> calls;
    std::size_t records = 0, last_line = 0;
    scan_files(files, jobs, [&](std::size_t i, std::vector<Hit>& hits) {
      calls.push_back(i);
      records += hits.size();
      for (const Hit& hit : hits) {
        EXPECT_EQ(hit.line, last_line + 1);
        last_line = hit.line;
      }
    });
    EXPECT_EQ(records, 10000u) << jobs << " jobs";
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back(), 1u);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 0u), jobs == 1 ? 3 : 1) << jobs << " jobs";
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
