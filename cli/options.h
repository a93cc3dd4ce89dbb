// The command line of ostrivane-cli: one table of commands and options, parsed and printed.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace ostrivane {

enum class Command { none, scan, fix };
enum class Format { text, json };

struct CliOptions {
  Command command = Command::none;
  bool help = false;
  bool recurse = true;
  Format format = Format::text;
  bool diff = false;
  bool only_invalid = false;   // scan: only rows whose literal Python warns about, and failures
  bool escape_invalid = false; // fix: also double the backslashes of invalid escapes
  unsigned jobs = 0;  // 0: one per core
  std::vector<std::string> paths;
};

/// A command line that does not fit the table; what() says what is wrong.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Parses the arguments after the program name. Options may stand anywhere after the command,
/// as "--name value" or "--name=value"; "--" ends them. Throws UsageError for an unknown
/// command or option, an option the command does not take, a missing or bad value, or a
/// command without PATH.
CliOptions parse_command_line(const std::vector<std::string>& args);

/// The help text, generated from the same table that the parser uses.
std::string usage_text();

}  // namespace ostrivane
