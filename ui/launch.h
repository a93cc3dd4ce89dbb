// Starting another program without a shell and without waiting for it, while watching its
// first seconds for a failure.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/fd.h"

namespace ostrivane {

/// A program that could not be started; what() says which and why.
struct LaunchError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// How long a started program is watched: a program that ends within it with a failure is
/// reported; one still running then is left to run on its own.
inline constexpr int WATCH_SECONDS = 10;

#ifdef _WIN32
/// A started program, watched by its process handle for at most WATCH_SECONDS.
struct Launched {
  Fd process;                 // NO_HANDLE once the watch has ended
  std::uint64_t started = 0;  // GetTickCount64 at the start
  Fd errors;                  // the program's standard error, a temporary file
};
#else
/// A started program, watched through a short-lived child of this process that waits for it
/// for at most WATCH_SECONDS.
struct Launched {
  pid_t watcher = -1;
  Fd errors;  // the program's standard error, an unnamed temporary file
};
#endif

/// How a watched program ended: its exit status (128 + the signal when a signal ended it; 0
/// also when it was still running after WATCH_SECONDS) and the end of what it wrote to its
/// standard error.
struct LaunchEnd {
  int status = 0;
  std::string errors;
};

/// Starts argv[0], looked up in PATH, with the arguments argv as they are (no shell), in a
/// session of its own, its standard input and output /dev/null, and returns as soon as it
/// runs. The program is never a child of this process, so it leaves no zombie. On Windows
/// argv[0] SYSTEM_OPENER opens argv[1] with the program the system associates with it. Throws
/// LaunchError when argv is empty or the program cannot be started (not found, not executable,
/// no process left).
Launched launch(const std::vector<std::string>& argv);

/// Whether the watch has ended, without waiting; once it has, the watcher is reaped. Never
/// fails: a watch that cannot be read counts as ended with status 0.
std::optional<LaunchEnd> launch_ended(Launched& launched);

}  // namespace ostrivane
