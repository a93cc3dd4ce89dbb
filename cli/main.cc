// ostrivane-cli: scans and repairs Python files' triple-quoted literals from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/program_start.h"

int main(int argc, char** argv) {
  // Set before any stream is used, so every later read and write goes through the binary setting.
  ostrivane::use_binary_standard_streams();
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args = ostrivane::program_arguments(argc, argv);
  try {
    const int status = ostrivane::run_cli(args, std::cin, std::cout, std::cerr);
    std::cout.flush();
    // Flushes first so a failed write to standard output shows in the stream state; that failure
    // turns into exit status 2 instead of the command's status.
    if (!std::cout) {
      std::cerr << "ostrivane-cli: cannot write to standard output\n";
      return 2;
    }
    return status;
  } catch (const std::exception& e) {
    // Output already produced is pushed out before the error message goes to standard error.
    std::cout.flush();
    std::cerr << "ostrivane-cli: " << e.what() << "\n";
    return 2;
  }
}
