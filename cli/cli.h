// ostrivane-cli as a function: parses the arguments, runs scan or fix, returns the exit status.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace ostrivane {

/// Exit statuses of ostrivane-cli.
inline constexpr int EXIT_CLEAN = 0;     // nothing reported
inline constexpr int EXIT_REPORTED = 1;  // rows reported, a file failed, or a diff to show
inline constexpr int EXIT_USAGE = 2;     // usage error, or a PATH that cannot be used

/// Runs the command line given by args (without the program name), writing rows and diffs to
/// out and summaries, failures and usage errors to err. Returns the exit status.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

/// run_cli with the text of the PATH "-" read from in.
int run_cli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err);

}  // namespace ostrivane
