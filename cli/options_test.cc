// Parsing ostrivane-cli's command line, its usage errors, and help generated from the table.
#include "cli/options.h"

#include <gtest/gtest.h>

namespace ostrivane {
namespace {

// A parse as one line, for compact expectations.
std::string describe(const CliOptions& o) {
  std::string text = o.command == Command::scan ? "scan" : o.command == Command::fix ? "fix" : "-";
  if (o.help) text += " help";
  if (!o.recurse) text += " no-recurse";
  if (o.format == Format::json) text += " json";
  if (o.diff) text += " diff";
  if (o.jobs != 0) text += " jobs=" + std::to_string(o.jobs);
  for (const std::string& p : o.paths) text += " <" + p + ">";
  return text;
}

TEST(ParseCommandLine, AcceptsTheTable) {
  const struct {
    std::vector<std::string> args;
    const char* parsed;
  } cases[] = {
      {{"scan", "."}, "scan <.>"},
      {{"scan", "--no-recurse", "--format", "json", "a", "b"}, "scan no-recurse json <a> <b>"},
      {{"scan", "a", "--format=text", "--jobs", "3"}, "scan jobs=3 <a>"},
      {{"scan", "--jobs=1", "--", "--no-recurse", "-"}, "scan jobs=1 <--no-recurse> <->"},
      {{"fix", "--diff", "--no-recurse", "x.py"}, "fix no-recurse diff <x.py>"},
      {{"fix", "--jobs", "1024", "d"}, "fix jobs=1024 <d>"},
      {{"--help"}, "- help"},
      {{"-h"}, "- help"},
      {{"scan", "--help"}, "scan help"},
      {{"fix", "-h"}, "fix help"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(parse_command_line(c.args)), c.parsed) << c.args[0];
  }
}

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
      {{"scan", ".", "--format"}, "--format needs a value (text|json)"},
      {{"scan", "--format", "xml", "."}, "--format must be text or json, not 'xml'"},
      {{"scan", "--no-recurse=yes", "."}, "--no-recurse takes no value"},
      {{"scan", "--jobs", "0", "."}, "--jobs needs a whole number from 1 to 1024, not '0'"},
      {{"scan", "--jobs=2x", "."}, "--jobs needs a whole number from 1 to 1024, not '2x'"},
      {{"scan", "--jobs", "-1", "."}, "--jobs needs a whole number from 1 to 1024, not '-1'"},
      {{"scan", "--jobs", "1025", "."}, "--jobs needs a whole number from 1 to 1024, not '1025'"},
  };
  for (const auto& c : cases) {
    try {
      parse_command_line(c.args);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const UsageError& e) {
      EXPECT_EQ(e.what(), std::string(c.message));
    }
  }
}

TEST(UsageText, ListsEachCommandWithItsOwnOptions) {
  const std::string usage = usage_text();
  EXPECT_EQ(usage.substr(0, usage.find("\n\n")),
            "usage: ostrivane-cli scan [--no-recurse] [--format text|json] [--only-invalid] "
            "[--jobs N] PATH...\n"
            "       ostrivane-cli fix [--no-recurse] [--diff] [--escape-invalid] [--jobs N] "
            "PATH...\n"
            "       ostrivane-cli --help");
  for (const char* line : {"\n  --no-recurse        only the .py files directly in each folder\n",
                           "\n  --format text|json  scan: rows as text lines",
                           "\n  --diff              fix: write nothing; print a unified diff",
                           "\n  --jobs N            analyse N files at once"}) {
    EXPECT_NE(usage.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace ostrivane
