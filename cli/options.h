// The command line of ostrivane-cli: one table of commands and options, parsed and printed.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace ostrivane {

enum class Command { none, scan, fix };
enum class Format { text, json, github };

struct CliOptions {
  Command command = Command::none;
  bool help = false;
  bool version = false;
  bool recurse = true;
  Format format = Format::text;
  std::vector<std::string> select;    // statuses whose rows are shown; empty: all
  bool noqa = true;                   // honour "# noqa" comments
  bool all_strings = false;           // every string literal, not only triple-quoted ones
  std::vector<std::string> excludes;  // --exclude patterns, relative to the working directory
  std::string config;                 // --config FILE: the one pyproject.toml to read
  bool isolated = false;              // read no pyproject.toml
  std::string stdin_filename;         // the name of the text read from standard input ("-")
  bool diff = false;
  bool only_invalid = false;    // scan: only rows whose literal Python warns about, and failures
  bool escape_invalid = false;  // fix: also double the backslashes of invalid escapes
  bool backup = true;           // fix: keep NAME.bak
  unsigned jobs = 0;            // 0: one per core
  bool exit_zero = false;       // exit 0 unless a usage or configuration error
  bool quiet = false;           // no summary lines
  std::vector<std::string> paths;
};

/// A command line that does not fit the table; what() says what is wrong.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Parses the arguments after the program name. Options may stand anywhere after the command,
/// as "--name value" or "--name=value"; "--" ends them. Throws UsageError for an unknown
/// command or option, an option the command does not take, a missing or bad value, or a
/// command without PATH (unless --help or --version is given).
CliOptions parse_command_line(const std::vector<std::string>& args);

/// The help text, generated from the same table that the parser uses.
std::string usage_text();

/// The --version text: the program's name and version on one line.
std::string version_text();

}  // namespace ostrivane
