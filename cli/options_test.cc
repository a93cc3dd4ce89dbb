// Parsing ostrivane-cli's command line, its usage errors, and help generated from the table.
#include "cli/options.h"

#include <gtest/gtest.h>

namespace ostrivane {
namespace {

// A parse as one line, for compact expectations.
std::string describe(const CliOptions& o) {
  // Writes one word per field that differs from its default, in a fixed order that does not depend
  // on argument order, which is why "-q --exit-zero --all-strings" is expected as "all-strings
  // exit-zero quiet". The default text format adds nothing.
  std::string text = o.command == Command::scan ? "scan" : o.command == Command::fix ? "fix" : "-";
  if (o.help) text += " help";
  if (o.version) text += " version";
  if (!o.recurse) text += " no-recurse";
  if (o.format == Format::json) text += " json";
  if (o.format == Format::github) text += " github";
  for (const std::string& status : o.select) text += " select=" + status;
  if (!o.noqa) text += " no-noqa";
  for (const std::string& glob : o.excludes) text += " exclude=" + glob;
  if (!o.config.empty()) text += " config=" + o.config;
  if (o.isolated) text += " isolated";
  if (!o.stdin_filename.empty()) text += " stdin=" + o.stdin_filename;
  if (!o.backup) text += " no-backup";
  if (o.diff) text += " diff";
  if (o.jobs != 0) text += " jobs=" + std::to_string(o.jobs);
  if (o.all_strings) text += " all-strings";
  if (o.exit_zero) text += " exit-zero";
  if (o.quiet) text += " quiet";
  // Paths go in angle brackets, so a PATH such as "-" or "--no-recurse" stays distinct from the
  // option words.
  for (const std::string& p : o.paths) text += " <" + p + ">";
  return text;
}

// Covers both "--name value" and "--name=value", options after a PATH, "--" turning option-like
// words into paths, the short names, the last --select winning, and help or version given after a
// command.
TEST(ParseCommandLine, AcceptsTheTable) {
  const struct {
    std::vector<std::string> args;
    const char* parsed;
  } cases[] = {
      {{"scan", "."}, "scan <.>"},
      {{"scan", "--no-recurse", "--format", "json", "a", "b"}, "scan no-recurse json <a> <b>"},
      {{"scan", "a", "--format=text", "--jobs", "3"}, "scan jobs=3 <a>"},
      {{"scan", "--jobs=1", "--", "--no-recurse", "-x.py"}, "scan jobs=1 <--no-recurse> <-x.py>"},
      {{"fix", "--diff", "--no-recurse", "x.py"}, "fix no-recurse diff <x.py>"},
      {{"fix", "--jobs", "1024", "d"}, "fix jobs=1024 <d>"},
      {{"scan", "-q", "--exit-zero", "--all-strings", "d"}, "scan all-strings exit-zero quiet <d>"},
      {{"fix", "--quiet", "d"}, "fix quiet <d>"},
      {{"--help"}, "- help"},
      {{"-h"}, "- help"},
      {{"scan", "--help"}, "scan help"},
      {{"fix", "-h"}, "fix help"},
      {{"scan", "--format=github", "--select", "fixable,read-error", "."},
       "scan github select=fixable select=read-error <.>"},
      {{"scan", "--select", "review", "--select=fixable", "."}, "scan select=fixable <.>"},
      {{"fix", "--no-noqa", "--exclude", "a/*", "--exclude=b", "--", "-x.py"},
       "fix no-noqa exclude=a/* exclude=b <-x.py>"},
      {{"scan", "--config", "p.toml", "--isolated", "-"}, "scan config=p.toml isolated <->"},
      {{"fix", "--stdin-filename=a/b.py", "--no-backup", "-"}, "fix stdin=a/b.py no-backup <->"},
      {{"--version"}, "- version"},
      {{"fix", "--version"}, "fix version"},
      {{"scan", "--no-recurse", "--version"}, "scan version no-recurse"},
  };
  for (const auto& c : cases) {
    // Labels a failing case with its first argument, since no other field names it.
    EXPECT_EQ(describe(parse_command_line(c.args)), c.parsed) << c.args[0];
  }
}

// Each expected message is compared in full, so changing any UsageError text in options.cc means
// changing it here too.
TEST(ParseCommandLine, RejectsWhatTheTableDoesNotHold) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no command given"},
      {{"check", "."}, "unknown command 'check'"},
      {{"scan"}, "scan needs at least one PATH"},
      {{"fix", "--diff"}, "fix needs at least one PATH"},
      {{"scan", "--recurse", "."}, "unknown option '--recurse'"},
      {{"scan", "-x", "."}, "unknown option '-x'"},
      {{"scan", "--diff", "."}, "--diff is not an option of scan"},
      {{"fix", "--format", "json", "."}, "--format is not an option of fix"},
      {{"scan", ".", "--format"}, "--format needs a value (text|json|github)"},
      {{"scan", "--format", "xml", "."}, "--format must be text, json or github, not 'xml'"},
      {{"scan", "--select", "fixable,skip", "."},
       "--select takes fixable, review or read-error, separated by commas, not 'fixable,skip'"},
      {{"scan", "--select=", "."},
       "--select takes fixable, review or read-error, separated by commas, not ''"},
      {{"fix", "--select", "fixable", "."}, "--select is not an option of fix"},
      {{"scan", "--exclude"}, "--exclude needs a value (GLOB)"},
      {{"scan", "-", "."}, "- (standard input) must be the only PATH"},
      {{"fix", "--stdin-filename", "a.py", "."},
       "--stdin-filename needs the PATH - (standard input)"},
      {{"scan", "--no-backup", "."}, "--no-backup is not an option of scan"},
      {{"scan", "--no-recurse=yes", "."}, "--no-recurse takes no value"},
      {{"scan", "--version=2", "."}, "--version takes no value"},
      {{"scan", "--jobs", "0", "."}, "--jobs needs a whole number from 1 to 1024, not '0'"},
      {{"scan", "--jobs=2x", "."}, "--jobs needs a whole number from 1 to 1024, not '2x'"},
      {{"scan", "--jobs", "-1", "."}, "--jobs needs a whole number from 1 to 1024, not '-1'"},
      {{"scan", "--jobs", "1025", "."}, "--jobs needs a whole number from 1 to 1024, not '1025'"},
  };
  // A case that parses without throwing is reported as accepted. Any exception other than
  // UsageError escapes the loop and fails the test.
  for (const auto& c : cases) {
    try {
      parse_command_line(c.args);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const UsageError& e) {
      EXPECT_EQ(e.what(), std::string(c.message));
    }
  }
}

TEST(UsageText, DocumentsEveryOptionFormatStatusAndTheSuppressionComment) {
  const std::string usage = usage_text();
  // The synopsis is everything before the first blank line: one line per command, then --help and
  // --version alone.
  EXPECT_EQ(usage.substr(0, usage.find("\n\n")),
            "Usage: ostrivane-cli scan [OPTION...] [--] PATH...\n"
            "  or:  ostrivane-cli fix [OPTION...] [--] PATH...\n"
            "  or:  ostrivane-cli --help\n"
            "  or:  ostrivane-cli --version");
  // Each fragment starts with "\n  " so it must begin a line. A trailing space, or the start of
  // the help text, checks that padding follows the name, and the "--format" fragment checks the
  // break onto a fully indented line.
  for (const char* text :
       {"\n  --no-recurse            only the .py files directly in each folder\n",
        "\n  --format text|json|github\n                          scan: rows as text lines",
        "\n  --select STATUS[,STATUS...]\n",
        "\n  --no-noqa ",
        "\n  --exclude GLOB ",
        "\n  --config FILE ",
        "\n  --isolated ",
        "\n  --stdin-filename NAME ",
        "\n  --no-backup ",
        "\n  --only-invalid ",
        "\n  --escape-invalid ",
        "\n  --diff                  fix: write nothing; print a unified diff",
        "\n  --jobs N                analyse N files at once",
        "\n  -h, --help ",
        "\n  -q, --quiet ",
        "\n  --exit-zero ",
        "\n  --all-strings ",
        "\n  --version ",
        "\n  --   ",
        "\n  text    PATH:LINE:COLUMN: STATUS: REASON",
        "\n  json    one object per line",
        "\n  github  ::warning file=PATH",
        "'# noqa: W605'",
        "pyproject.toml",
        "\n  0  nothing reported",
        "\n  1  rows reported",
        "\n  2  usage error"}) {
    EXPECT_NE(usage.find(text), std::string::npos) << text;
  }
  // Splits the help into lines and requires each to be at most 100 characters, matching
  // HELP_WIDTH. A single overlong word that append_wrapped cannot break would fail here.
  std::size_t start = 0;
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 100u) << usage.substr(start, end - start);
  }
}

}  // namespace
}  // namespace ostrivane
