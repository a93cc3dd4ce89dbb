// The table of ostrivane-cli's commands and options, its parser and its help text.
#include "cli/options.h"

#include <charconv>
#include <string_view>

namespace ostrivane {
namespace {

constexpr std::string_view PROGRAM = "ostrivane-cli";
constexpr unsigned MAX_JOBS = 1024;

// Bit set of the commands that an option belongs to.
constexpr unsigned SCAN = 1;
constexpr unsigned FIX = 2;

struct CommandSpec {
  std::string_view name;
  Command command;
  unsigned bit;
  std::string_view help;
};

constexpr CommandSpec COMMANDS[] = {
    {"scan", Command::scan, SCAN,
     "list the literals that need an r prefix or a look, and unreadable files"},
    {"fix", Command::fix, FIX,
     "give every fixable literal its r prefix, keeping the old text in FILE.bak"},
};

struct OptionSpec {
  std::string_view name;
  std::string_view value;  // name of the value in the help, empty for a flag
  unsigned commands;
  std::string_view help;
  void (*apply)(CliOptions& options, std::string_view value);
};

unsigned parse_jobs(std::string_view value) {
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
  if (error != std::errc() || end != value.data() + value.size() || jobs < 1 ||
      jobs > MAX_JOBS) {
    throw UsageError("--jobs needs a whole number from 1 to " + std::to_string(MAX_JOBS) +
                     ", not '" + std::string(value) + "'");
  }
  return jobs;
}

constexpr OptionSpec OPTIONS[] = {
    {"--no-recurse", "", SCAN | FIX, "only the .py files directly in each folder",
     [](CliOptions& o, std::string_view) { o.recurse = false; }},
    {"--format", "text|json", SCAN, "rows as text lines (the default) or as JSON Lines",
     [](CliOptions& o, std::string_view v) {
       if (v == "text") {
         o.format = Format::text;
       } else if (v == "json") {
         o.format = Format::json;
       } else {
         throw UsageError("--format must be text or json, not '" + std::string(v) + "'");
       }
     }},
    {"--diff", "", FIX, "write nothing; print a unified diff of the repairs",
     [](CliOptions& o, std::string_view) { o.diff = true; }},
    {"--only-invalid", "", SCAN,
     "only literals Python 3.12 warns about (invalid escapes), and failures",
     [](CliOptions& o, std::string_view) { o.only_invalid = true; }},
    {"--escape-invalid", "", FIX,
     "also double the backslash of each invalid escape in literals that cannot take r",
     [](CliOptions& o, std::string_view) { o.escape_invalid = true; }},
    {"--jobs", "N", SCAN | FIX, "analyse N files at once (default: one per core)",
     [](CliOptions& o, std::string_view v) { o.jobs = parse_jobs(v); }},
    {"--help", "", SCAN | FIX, "print this help and exit",
     [](CliOptions& o, std::string_view) { o.help = true; }},
};

const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& c : COMMANDS) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

const OptionSpec* find_option(std::string_view name) {
  for (const OptionSpec& o : OPTIONS) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// Appends "[--name value]" of one option.
void append_synopsis(std::string& text, const OptionSpec& o) {
  text.append(" [").append(o.name);
  if (!o.value.empty()) text.append(" ").append(o.value);
  text.append("]");
}

}  // namespace

CliOptions parse_command_line(const std::vector<std::string>& args) {
  CliOptions options;
  if (args.empty()) throw UsageError("no command given");
  if (args[0] == "--help" || args[0] == "-h") {
    options.help = true;
    return options;
  }
  const CommandSpec* command = find_command(args[0]);
  if (command == nullptr) throw UsageError("unknown command '" + args[0] + "'");
  options.command = command->command;

  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      options.paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t equals = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, equals);
    const OptionSpec* option = find_option(name == "-h" ? "--help" : name);
    if (option == nullptr) throw UsageError("unknown option '" + std::string(name) + "'");
    if ((option->commands & command->bit) == 0) {
      throw UsageError(std::string(name) + " is not an option of " + std::string(command->name));
    }
    std::string_view value;
    if (option->value.empty()) {
      if (equals != std::string::npos) throw UsageError(std::string(name) + " takes no value");
    } else if (equals != std::string::npos) {
      value = std::string_view(arg).substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      throw UsageError(std::string(name) + " needs a value (" + std::string(option->value) + ")");
    }
    option->apply(options, value);
  }
  if (!options.help && options.paths.empty()) {
    throw UsageError(std::string(command->name) + " needs at least one PATH");
  }
  return options;
}

std::string usage_text() {
  std::string text;
  for (const CommandSpec& c : COMMANDS) {
    text.append(text.empty() ? "usage: " : "       ").append(PROGRAM).append(" ").append(c.name);
    for (const OptionSpec& o : OPTIONS) {
      if ((o.commands & c.bit) != 0 && o.name != "--help") append_synopsis(text, o);
    }
    text.append(" PATH...\n");
  }
  text.append("       ").append(PROGRAM).append(" --help\n\n");
  text.append(
      "Finds Python triple-quoted string literals whose backslashes are not valid escapes and\n"
      "that therefore need an r prefix. A PATH that is a folder stands for its .py files (with\n"
      "its subfolders, except .git, .venv, build, dist and other tool folders); a PATH that is\n"
      "a file is taken as it is.\n\nCommands:\n");
  for (const CommandSpec& c : COMMANDS) {
    text.append("  ").append(c.name).append(6 - c.name.size(), ' ').append(c.help).append("\n");
  }
  text.append("\nOptions:\n");
  for (const OptionSpec& o : OPTIONS) {
    const std::size_t line_start = text.size();
    text.append("  ").append(o.name);
    if (!o.value.empty()) text.append(" ").append(o.value);
    const std::size_t width = text.size() - line_start;
    text.append(width < 22 ? 22 - width : 1, ' ');
    if (o.commands != (SCAN | FIX)) {
      for (const CommandSpec& c : COMMANDS) {
        if ((o.commands & c.bit) != 0) text.append(c.name).append(": ");
      }
    }
    text.append(o.help).append("\n");
  }
  text +=
      "\nscan prints one row per finding, REL:LINE:COL: STATUS: REASON (REL is the path\n"
      "relative to the folder given), and a summary on standard error.\n"
      "\nExit status: 0 nothing reported; 1 rows reported, or (fix) a file failed or (fix --diff)\n"
      "there is something to repair; 2 usage error or a PATH that is neither a folder nor a\n"
      "file.\n";
  return text;
}

}  // namespace ostrivane
