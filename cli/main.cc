// ostrivane-cli: scans and repairs Python files' triple-quoted literals from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    const int status = ostrivane::run_cli(args, std::cin, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "ostrivane-cli: cannot write to standard output\n";
      return 2;
    }
    return status;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "ostrivane-cli: " << e.what() << "\n";
    return 2;
  }
}
