// Running independent jobs on several threads while handing their results on in order.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace ostrivane {

/// Calls work(i) for every i in [0, count) on up to `jobs` threads and deliver(i, result) on
/// the calling thread in order of i. At most WINDOW_PER_JOB × jobs results exist at once
/// (running or waiting to be delivered), so memory is bounded by the largest results, not by
/// count. Threads are woken only when the one result or the room they wait for arrives, so
/// a tree of many small files does not turn into a storm of context switches. The
/// first exception from work or deliver stops the remaining jobs and is rethrown once every
/// thread has ended. With jobs ≤ 1 everything runs on the calling thread.
inline constexpr std::size_t WINDOW_PER_JOB = 8;

/// What a run says when fewer threads than asked could be started (started may be 0, when
/// the calling thread does all the work); the run goes on with those. Set by a program's front
/// end for the length of a run; called on the thread that called run_in_order.
using ThreadShortageNotice = std::function<void(std::size_t started, std::size_t wanted)>;

/// The notice in force: the one set by the innermost living ThreadShortageScope, or none.
inline ThreadShortageNotice& thread_shortage_notice() {
  static ThreadShortageNotice notice;
  return notice;
}

/// Sets the notice for its lifetime and puts the earlier one back at the end.
class ThreadShortageScope {
 public:
  explicit ThreadShortageScope(ThreadShortageNotice notice)
      : earlier_(std::exchange(thread_shortage_notice(), std::move(notice))) {}
  ~ThreadShortageScope() { thread_shortage_notice() = std::move(earlier_); }
  ThreadShortageScope(const ThreadShortageScope&) = delete;
  ThreadShortageScope& operator=(const ThreadShortageScope&) = delete;

 private:
  ThreadShortageNotice earlier_;
};

template <class Result, class Work, class Deliver>
void run_in_order(std::size_t count, unsigned jobs, Work&& work, Deliver&& deliver) {
  if (jobs <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      Result result = work(i);
      deliver(i, result);
    }
    return;
  }
  const std::size_t window = WINDOW_PER_JOB * static_cast<std::size_t>(jobs);
  std::vector<std::optional<Result>> slots(window);
  std::mutex mutex;
  std::condition_variable ready;     // a result has arrived, or the run is stopping
  std::condition_variable has_room;  // a result was delivered, or the run is stopping
  std::size_t next = 0;              // next index to hand to a thread
  std::size_t delivered = 0;         // every index below this has been delivered
  std::size_t awaited = count;       // the index the calling thread waits for, if it waits
  std::size_t workers_waiting = 0;   // threads waiting for room in the window
  bool stop = false;
  std::exception_ptr failure;

  const auto fail = [&](std::exception_ptr e) {
    std::lock_guard lock(mutex);
    if (!failure) failure = std::move(e);
    stop = true;
    ready.notify_all();
    has_room.notify_all();
  };

  const auto worker = [&] {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock lock(mutex);
        ++workers_waiting;
        has_room.wait(lock, [&] { return stop || next >= count || next < delivered + window; });
        --workers_waiting;
        if (stop || next >= count) return;
        i = next++;
      }
      try {
        Result result = work(i);
        std::lock_guard lock(mutex);
        slots[i % window].emplace(std::move(result));
        if (awaited == i) ready.notify_all();
      } catch (...) {
        fail(std::current_exception());
        return;
      }
    }
  };

  std::vector<std::thread> threads;
  const std::size_t thread_count = std::min<std::size_t>(jobs, count);
  threads.reserve(thread_count);
  try {
    for (std::size_t t = 0; t < thread_count; ++t) threads.emplace_back(worker);
  } catch (const std::system_error&) {
    // No more threads to be had (a memory or process limit): go on with those started.
    if (thread_shortage_notice()) thread_shortage_notice()(threads.size(), thread_count);
    if (threads.empty()) {
      run_in_order<Result>(count, 1, work, deliver);
      return;
    }
  }

  for (std::size_t i = 0; i < count; ++i) {
    std::optional<Result> result;
    {
      std::unique_lock lock(mutex);
      awaited = i;
      ready.wait(lock, [&] { return stop || slots[i % window].has_value(); });
      awaited = count;
      if (stop) break;
      result.swap(slots[i % window]);
      delivered = i + 1;
      if (workers_waiting > 0) has_room.notify_all();
    }
    try {
      deliver(i, *result);
    } catch (...) {
      fail(std::current_exception());
      break;
    }
  }
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ostrivane
