// The table of ostrivane-cli's commands and options, its parser and its help text.
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

namespace ostrivane {
namespace {

constexpr std::string_view PROGRAM = "ostrivane-cli";
// Upper bound for --jobs; the error message prints it, so the message and the limit always agree.
constexpr unsigned MAX_JOBS = 1024;

// Bit set of the commands that an option belongs to.
constexpr unsigned SCAN = 1;
// An option's commands field ORs these bits, and parsing rejects an option whose mask lacks the
// bit of the command given.
constexpr unsigned FIX = 2;

// One command: the word typed first on the command line, the Command stored in CliOptions, its bit
// in option masks, and its help line.
struct CommandSpec {
  std::string_view name;
  Command command;
  unsigned bit;
  std::string_view help;
};

// The order of this table is the order of the synopsis lines and of the Commands section.
constexpr CommandSpec COMMANDS[] = {
    {"scan", Command::scan, SCAN,
     "list the literals that need an r prefix or a look, and unreadable files"},
    {"fix", Command::fix, FIX,
     "give every fixable literal its r prefix, keeping the old text in FILE.bak (unless "
     "--no-backup)"},
};

// One option. An empty value marks a flag, which rejects "=value". apply runs once per occurrence,
// so a repeated --format, --jobs or --select keeps only its last value, while --exclude
// accumulates.
struct OptionSpec {
  std::string_view name;
  std::string_view value;  // name of the value in the help, empty for a flag
  unsigned commands;
  std::string_view help;
  // The lambdas in OPTIONS capture nothing, so they convert to this function pointer and the table
  // can stay constexpr.
  void (*apply)(CliOptions& options, std::string_view value);
};

unsigned parse_jobs(std::string_view value) {
  unsigned jobs = 0;
  // For an unsigned target, from_chars accepts no sign, so "-1" fails here. Too large a number
  // gives an out-of-range error.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
  // The end check rejects trailing text such as "2x", and the range check rejects 0 and anything
  // above MAX_JOBS.
  if (error != std::errc() || end != value.data() + value.size() || jobs < 1 || jobs > MAX_JOBS) {
    throw UsageError("--jobs needs a whole number from 1 to " + std::to_string(MAX_JOBS) +
                     ", not '" + std::string(value) + "'");
  }
  return jobs;
}

constexpr std::string_view STATUSES[] = {"fixable", "review", "read-error"};

// Splits on commas and requires each piece to be a known status. An empty piece is rejected, so
// both "--select=" and "fixable," fail. Duplicates are kept as given.
std::vector<std::string> parse_select(std::string_view value) {
  std::vector<std::string> statuses;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    // For the last piece comma is npos, so the count is huge and substr clamps it to the rest of
    // the value.
    const std::string_view status = value.substr(start, comma - start);
    if (std::find(std::begin(STATUSES), std::end(STATUSES), status) == std::end(STATUSES)) {
      throw UsageError("--select takes fixable, review or read-error, separated by commas, not '" +
                       std::string(value) + "'");
    }
    statuses.emplace_back(status);
    if (comma == std::string_view::npos) return statuses;
    start = comma + 1;
  }
}

// The order of this table is the order of the Options section of the help.
constexpr OptionSpec OPTIONS[] = {
    {"--no-recurse", "", SCAN | FIX, "only the .py files directly in each folder",
     [](CliOptions& o, std::string_view) { o.recurse = false; }},
    {"--format", "text|json|github", SCAN,
     "rows as text lines (the default), JSON Lines, or GitHub "
     "Actions annotations",
     [](CliOptions& o, std::string_view v) {
       // Any other word throws before format is changed, so the previous setting survives a bad
       // value.
       if (v == "text") {
         o.format = Format::text;
       } else if (v == "json") {
         o.format = Format::json;
       } else if (v == "github") {
         o.format = Format::github;
       } else {
         throw UsageError("--format must be text, json or github, not '" + std::string(v) + "'");
       }
     }},
    {"--select", "STATUS[,STATUS...]", SCAN,
     "show and count towards the exit status only rows of these statuses (fixable, review, "
     "read-error; default all); the summary still counts every row",
     [](CliOptions& o, std::string_view v) { o.select = parse_select(v); }},
    {"--all-strings", "", SCAN | FIX,
     "every string literal, single-quoted ones too, not only triple-quoted ones",
     [](CliOptions& o, std::string_view) { o.all_strings = true; }},
    {"--no-noqa", "", SCAN | FIX, "report and repair literals marked '# noqa' too",
     [](CliOptions& o, std::string_view) { o.noqa = false; }},
    {"--exclude", "GLOB", SCAN | FIX,
     "leave out files and folders matching GLOB, relative to the working directory; repeatable",
     [](CliOptions& o, std::string_view v) { o.excludes.emplace_back(v); }},
    {"--config", "FILE", SCAN | FIX,
     "read the [tool.ostrivane] table of this pyproject.toml instead of looking for one",
     [](CliOptions& o, std::string_view v) { o.config = std::string(v); }},
    {"--isolated", "", SCAN | FIX, "read no pyproject.toml",
     [](CliOptions& o, std::string_view) { o.isolated = true; }},
    {"--stdin-filename", "NAME", SCAN | FIX,
     "the name of the text read from standard input (PATH -), shown in rows and matched "
     "against the excludes",
     [](CliOptions& o, std::string_view v) { o.stdin_filename = std::string(v); }},
    {"--diff", "", FIX, "write nothing; print a unified diff of the repairs",
     [](CliOptions& o, std::string_view) { o.diff = true; }},
    {"--only-invalid", "", SCAN,
     "only literals Python 3.12 warns about (invalid escapes), and failures",
     [](CliOptions& o, std::string_view) { o.only_invalid = true; }},
    {"--escape-invalid", "", FIX,
     "also double the backslash of each invalid escape in literals that cannot take r",
     [](CliOptions& o, std::string_view) { o.escape_invalid = true; }},
    {"--no-backup", "", FIX, "write no NAME.bak (for files under version control)",
     [](CliOptions& o, std::string_view) { o.backup = false; }},
    {"--jobs", "N", SCAN | FIX, "analyse N files at once (default: one per core)",
     [](CliOptions& o, std::string_view v) { o.jobs = parse_jobs(v); }},
    {"--exit-zero", "", SCAN | FIX,
     "exit with status 0 even when rows are reported or a fix fails (not for a usage or "
     "configuration error)",
     [](CliOptions& o, std::string_view) { o.exit_zero = true; }},
    {"--quiet", "", SCAN | FIX,
     "print no summary (rows, failures and the literals left alone are still printed)",
     [](CliOptions& o, std::string_view) { o.quiet = true; }},
    {"--help", "", SCAN | FIX, "print this help and exit",
     [](CliOptions& o, std::string_view) { o.help = true; }},
    {"--version", "", SCAN | FIX, "print the version and exit",
     [](CliOptions& o, std::string_view) { o.version = true; }},
};

// Options that stand alone in the synopsis because they make the program print and exit.
bool exits_at_once(const OptionSpec& o) { return o.name == "--help" || o.name == "--version"; }

const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& c : COMMANDS) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// One-letter names of options.
constexpr std::string_view SHORT_NAMES[][2] = {{"-h", "--help"}, {"-q", "--quiet"}};

// Gives an empty view for an option that has no one-letter name, which usage_text then leaves out.
std::string_view short_name_of(std::string_view name) {
  for (const auto& [short_name, long_name] : SHORT_NAMES) {
    if (long_name == name) return short_name;
  }
  return {};
}

// A one-letter name is first rewritten to its long name, so "-q" finds --quiet. An unknown one
// such as "-x" stays as it is and finds nothing.
const OptionSpec* find_option(std::string_view name) {
  for (const auto& [short_name, long_name] : SHORT_NAMES) {
    if (short_name == name) name = long_name;
  }
  for (const OptionSpec& o : OPTIONS) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// The test of usage_text checks that no help line is longer than this.
constexpr std::size_t HELP_WIDTH = 100;
// The column where each option's help text starts, and where its continuation lines start.
constexpr std::size_t HELP_INDENT = 26;

// Appends text broken into lines of at most HELP_WIDTH columns, each but the first starting
// with indent spaces; the first continues the line already begun (column column).
void append_wrapped(std::string& out, std::string_view text, std::size_t column,
                    std::size_t indent) {
  while (!text.empty()) {
    // Columns left on the current line. When the line already reaches the width, room is 1, so the
    // text breaks at the first space.
    std::size_t room = HELP_WIDTH > column ? HELP_WIDTH - column : 1;
    std::size_t cut = text.size();
    if (cut > room) {
      // rfind starting from position room finds a space at index room or less, so the piece before
      // it fits. For example, with column 26 the cut falls at the last space within the first 74
      // characters.
      cut = text.rfind(' ', room);
      // When no space fits, or only one at index 0 does, the line breaks at the first space, and a
      // word longer than the room stays whole on its own line.
      if (cut == std::string_view::npos || cut == 0) cut = text.find(' ');
      if (cut == std::string_view::npos) cut = text.size();
    }
    out.append(text.substr(0, cut)).append("\n");
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // Indents only when text remains, so no line ends in spaces.
    if (!text.empty()) out.append(indent, ' ');
    column = indent;
  }
}

// A paragraph of the help: its lines wrapped, indented by indent spaces.
void append_paragraph(std::string& out, std::string_view text, std::size_t indent = 0) {
  out.append(indent, ' ');
  append_wrapped(out, text, indent, indent);
}

}  // namespace

CliOptions parse_command_line(const std::vector<std::string>& args) {
  CliOptions options;
  if (args.empty()) throw UsageError("no command given");
  // --help or --version as the very first argument needs no command, so command stays
  // Command::none.
  if (args[0] == "--help" || args[0] == "-h") {
    options.help = true;
    return options;
  }
  if (args[0] == "--version") {
    options.version = true;
    return options;
  }
  const CommandSpec* command = find_command(args[0]);
  if (command == nullptr) throw UsageError("unknown command '" + args[0] + "'");
  options.command = command->command;

  bool options_ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An argument shorter than two characters or not starting with '-' is a PATH. That keeps "-"
    // alone a PATH (standard input), and after "--" every argument is one.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      options.paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // Without '=' equals is npos, and substr takes the whole argument as the name.
    const std::size_t equals = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, equals);
    const OptionSpec* option = find_option(name);
    if (option == nullptr) throw UsageError("unknown option '" + std::string(name) + "'");
    if ((option->commands & command->bit) == 0) {
      throw UsageError(std::string(name) + " is not an option of " + std::string(command->name));
    }
    std::string_view value;
    // A valued option takes the text after '=', even an empty one, or else the next argument,
    // which is consumed even when it starts with '-'.
    if (option->value.empty()) {
      if (equals != std::string::npos) throw UsageError(std::string(name) + " takes no value");
    } else if (equals != std::string::npos) {
      value = std::string_view(arg).substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      throw UsageError(std::string(name) + " needs a value (" + std::string(option->value) + ")");
    }
    // apply may throw UsageError for a bad value, as --format, --select and --jobs do.
    option->apply(options, value);
  }
  // The PATH requirement is waived for help and version. Every option still had to parse, so "scan
  // --recurse --help" still fails.
  if (!options.help && !options.version && options.paths.empty()) {
    throw UsageError(std::string(command->name) + " needs at least one PATH");
  }
  const bool from_stdin =
      std::find(options.paths.begin(), options.paths.end(), "-") != options.paths.end();
  // "-" must stand alone, because standard input is read as one text.
  if (from_stdin && options.paths.size() > 1) {
    throw UsageError("- (standard input) must be the only PATH");
  }
  if (!from_stdin && !options.stdin_filename.empty()) {
    throw UsageError("--stdin-filename needs the PATH - (standard input)");
  }
  return options;
}

std::string usage_text() {
  std::string text;
  for (const CommandSpec& c : COMMANDS) {
    // The first command line opens with "Usage: " and each later one with "  or:  ".
    text.append(text.empty() ? "Usage: " : "  or:  ").append(PROGRAM).append(" ").append(c.name);
    text.append(" [OPTION...] [--] PATH...\n");
  }
  // --help and --version get their own synopsis lines, with no command and no PATH.
  for (const OptionSpec& o : OPTIONS) {
    if (!exits_at_once(o)) continue;
    text.append("  or:  ").append(PROGRAM).append(" ").append(o.name).append("\n");
  }
  text.append("\n");
  append_paragraph(
      text,
      "Finds Python triple-quoted string literals whose backslashes are not valid escapes and "
      "that therefore need an r prefix. A PATH that is a folder stands for its .py files (with "
      "its subfolders, except .git, .venv, venv, .mypy_cache, .pytest_cache, dist, build and "
      "__pycache__); a PATH that is a file is taken as it is. The PATH - (alone) is one text "
      "read from standard input; fix - writes the repaired text, or the text unchanged when "
      "there is nothing to repair, to standard output and nothing else (nothing at all when "
      "it fails, with exit status 1).");
  text.append("\nCommands:\n");
  for (const CommandSpec& c : COMMANDS) {
    // Pads the command name to six characters, so its help starts at column 8 and wraps at column
    // 8.
    text.append("  ").append(c.name).append(6 - c.name.size(), ' ');
    append_wrapped(text, c.help, 8, 8);
  }
  text.append("\nOptions:\n");
  for (const OptionSpec& o : OPTIONS) {
    const std::size_t line_start = text.size();
    text.append("  ");
    if (const std::string_view short_name = short_name_of(o.name); !short_name.empty()) {
      text.append(short_name).append(", ");
    }
    text.append(o.name);
    if (!o.value.empty()) text.append(" ").append(o.value);
    // The width of the name column just written; for example, "  -h, --help" is 12.
    std::size_t width = text.size() - line_start;
    // Unless at least two spaces remain before HELP_INDENT, the help moves to the next line, fully
    // indented. "  --format text|json|github" is 27 wide and breaks, while "  --no-recurse" is 14
    // wide and gets 12 spaces.
    if (width + 2 > HELP_INDENT) {
      text.append("\n");
      width = 0;
    }
    text.append(HELP_INDENT - width, ' ');
    std::string help;
    // An option that belongs to only one command has its help prefixed with that command's name,
    // such as "fix: ".
    if (o.commands != (SCAN | FIX)) {
      for (const CommandSpec& c : COMMANDS) {
        if ((o.commands & c.bit) != 0) help.append(c.name).append(": ");
      }
    }
    help.append(o.help);
    append_wrapped(text, help, HELP_INDENT, HELP_INDENT);
  }
  // The "--" entry is not in OPTIONS, so it is written by hand: "  --" is 4 wide and is padded out
  // to HELP_INDENT.
  text.append("  --").append(HELP_INDENT - 4, ' ');
  append_wrapped(text, "every argument after it is a PATH, even one that starts with -",
                 HELP_INDENT, HELP_INDENT);
  text.append("\n");
  append_paragraph(text,
                   "Statuses: fixable (adding r keeps the value), review (a person must "
                   "decide), read-error (the file cannot be read or analysed).");
  text.append("\nFormats of scan (its summary goes to standard error):\n");
  const std::string_view formats[][2] = {
      {"text",
       "PATH:LINE:COLUMN: STATUS: REASON, where PATH is the path from the working "
       "directory when the file lies below it (else as given), and LINE and COLUMN (of "
       "the opening quote) count from 1, as GNU tools and editors count them (a file that "
       "cannot be read: 0:0). A name holding a control or bidirectional character, bytes "
       "that are not UTF-8, a backslash or a double quote is shown in double quotes with "
       "C-style and octal escapes, as git shows it (in fix messages and diff headers too, "
       "whose paths are given the same way)."},
      {"json",
       "one object per line: file (as collected), rel (relative to its PATH), line (from "
       "1), col (from 0), column (from 1), end_line and end_column (from 1, just after the "
       "closing quotes), status, reason, prefix, token_start, quote_index, index (code "
       "points from 0), warns (true when Python 3.12 warns), and with --all-strings quotes. "
       "Bytes of file and rel that are not UTF-8 are lone surrogates \\udc80-\\udcff "
       "(Python's surrogateescape)."},
      {"github",
       "::warning file=PATH,line=LINE,col=COLUMN,endLine=LINE,endColumn=COLUMN,"
       "title=Ostrivane STATUS::REASON (::error for read-error), a GitHub Actions "
       "annotation; PATH is relative to the working directory and columns count from 1."},
  };
  for (const auto& [name, help] : formats) {
    // Pads each format name to eight characters, so the text starts and wraps at column 10.
    text.append("  ").append(name).append(8 - name.size(), ' ');
    append_wrapped(text, help, 10, 10);
  }
  text.append("\nSuppression:\n");
  append_paragraph(
      text,
      "A literal whose closing quotes stand on a line that ends in the comment '# noqa' or "
      "'# noqa: W605' (noqa in any case; codes separated by commas or spaces; other codes "
      "alone do not count) is neither reported nor repaired. --no-noqa turns this off.",
      2);
  text.append("\nExcludes and configuration:\n");
  append_paragraph(
      text,
      "A GLOB without / matches a file or folder name at any depth (a folder takes "
      "everything below it); a GLOB with / matches the whole relative path, one that starts "
      "with / the absolute path; *, ? and classes ([abc], [a-z], [!a-z]) do not cross /, ** "
      "does. Excludes apply to files named on the command line too. Each file takes the "
      "nearest pyproject.toml at or above it that has a [tool.ostrivane] table, whatever PATH "
      "named it, and the patterns of its lists exclude = [...] and extend-exclude = [...], "
      "matched against paths relative to its folder; --config names the one file to use, "
      "--isolated reads none. A malformed pyproject.toml is a usage error. all-strings = true "
      "in the configuration of any file asks for every string literal in the whole run, as "
      "--all-strings does.",
      2);
  text.append("\nExit status:\n");
  const std::string_view statuses[] = {
      "nothing reported (fix: nothing failed); with --exit-zero also what would give 1",
      "rows reported (of the statuses selected); fix: a file failed or could not be read, a "
      "folder could not be listed, or a literal that Python warns about was left as it is; "
      "fix --diff: there is something to repair",
      "usage error, a malformed pyproject.toml, a PATH that is neither a folder nor a file, or "
      "with --no-recurse a folder PATH that cannot be listed",
  };
  // Each entry's index is the exit status it describes; "  0  " is five columns wide, so wrapped
  // lines are indented by 5.
  for (std::size_t i = 0; i < std::size(statuses); ++i) {
    text.append("  ").append(std::to_string(i)).append("  ");
    append_wrapped(text, statuses[i], 5, 5);
  }
  return text;
}

// The program name, a space, OSTRIVANE_VERSION and a line end.
std::string version_text() { return std::string(PROGRAM) + " " + OSTRIVANE_VERSION + "\n"; }

}  // namespace ostrivane
