// A program's arguments and standard streams on POSIX systems: bytes as they are.
#include "cli/program_start.h"

namespace ostrivane {

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void use_binary_standard_streams() {}

}  // namespace ostrivane
