// What the command line's main does first, which differs by system.
#pragma once

#include <string>
#include <vector>

namespace ostrivane {

/// The program's arguments, without its name, as UTF-8 (on Windows taken from the UTF-16
/// command line, not from argv, which holds them in the ANSI code page).
std::vector<std::string> program_arguments(int argc, char** argv);

/// Makes standard input and output carry bytes unchanged (Windows would turn LF into CR LF
/// and stop reading at Ctrl+Z) and the console show UTF-8.
void use_binary_standard_streams();

}  // namespace ostrivane
