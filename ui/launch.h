// Starting another program without a shell and without waiting for it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace ostrivane {

/// A program that could not be started; what() says which and why.
struct LaunchError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Starts argv[0], looked up in PATH, with the arguments argv as they are (no shell), in a
/// session of its own, and returns as soon as it runs: it is never waited for, and it leaves
/// no zombie (it runs as the child of a short-lived child, so init reaps it). Throws
/// LaunchError when argv is empty or the program cannot be started (not found, not
/// executable, no process left).
void launch_detached(const std::vector<std::string>& argv);

}  // namespace ostrivane
