// ostrivane-cli end to end on real folders: rows, JSON, summaries, exit statuses, fix and diff.
#include "cli/cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ios>
#include <sstream>

#include "cli/options.h"
#include "files/test_support.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// One run's exit status, standard output and standard error. The defaulted == compares all three,
// so a stray line on either stream fails an expectation as surely as a wrong status.
struct Outcome {
  int status;
  std::string out;
  std::string err;
  bool operator==(const Outcome&) const = default;
};

// Lets gtest print a whole Outcome when an EXPECT_EQ fails. Both streams are shown under markers
// so that their text can be compared line by line.
std::ostream& operator<<(std::ostream& os, const Outcome& r) {
  return os << "status " << r.status << "\n--- out\n" << r.out << "--- err\n" << r.err;
}

// Runs the command in this process through run_cli, in the test's own working directory. PATHs
// under a TempDir are absolute and outside it, so rows name them as given.
Outcome cli(std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_cli(args, out, err);
  return {status, out.str(), err.str()};
}

// The real program, run in the folder cwd with the input as its standard input.
Outcome run_program(const std::vector<std::string>& args, const fs::path& cwd,
                    std::string_view input = "") {
  // The first argument is the built program's path, so the child sees a normal argv[0] before the
  // arguments under test.
  std::vector<std::string> argv{OSTRIVANE_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  // The input is fed as standard input and the program runs in cwd, so paths relative to the
  // folder and the "-" PATH can be checked as a user would see them.
  const testing::RunResult run =
      testing::run_program(argv, {.input = std::string(input), .cwd = cwd});
  return {run.exit_code, run.out, run.err};
}

// Reasons as they appear in rows: ADD_R and U_TO_R belong to fixable literals, VALID_ESCAPES to
// the review row of a literal whose escapes all mean something.
const std::string ADD_R = "Only invalid/unrecognized escapes found; r prefix can be added.";
const std::string U_TO_R =
    "Only invalid/unrecognized escapes found; u prefix can be replaced with r in Python 3.";
const std::string VALID_ESCAPES =
    "Contains valid escapes such as \\n, \\t, \\\\, \\xNN, \\uNNNN, or \\UNNNNNNNN.";

class CliTree : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "pkg");
    // build/gen.py is never among the files scanned from the root, yet it is reported when build/
    // is named itself (PathsComeInTheOrderGivenAndFilesAsGiven).
    fs::create_directories(dir / "build");
    write_bytes(dir / "a.py", "import re\nA = '''\\d'''\n\nB = u\"\"\"\\w\"\"\"\n");
    write_bytes(dir / "pkg" / "b.py", "x = '''\\n'''\n");
    write_bytes(dir / "pkg" / "clean.py", "x = 1\n");
    write_bytes(dir / "build" / "gen.py", "x = '''\\d'''\n");
    // A FIFO named like a Python file. It gives the read-error row "not a regular file" when met
    // in a folder walk, and a usage error when named directly. The ASSERT stops the test if it
    // cannot be made, because every expected output counts it.
    ASSERT_EQ(::mkfifo((dir / "pipe.py").c_str(), 0644), 0);
  }
  std::string root() const { return dir.path().native(); }
  TempDir dir;
};

// Rows name each file by its path from the working directory when it lies below it, else as
// given (here an absolute folder outside it); columns count from 1.
TEST_F(CliTree, ScanPrintsTextRowsInWindowOrderAndASummary) {
  // Rows come sorted by path: a.py, pipe.py, then pkg/b.py. Read errors have position 0:0. Worked
  // count: a.py, pipe.py, b.py and clean.py make 4 files with 2 fixable, 1 review and 1 error, and
  // any row makes the status 1.
  const std::string at = root() + "/";
  EXPECT_EQ(cli({"scan", root()}),
            (Outcome{1,
                     at + "a.py:2:5: fixable: " + ADD_R + "\n" + at + "a.py:4:6: fixable: " +
                         U_TO_R + "\n" + at + "pipe.py:0:0: read-error: cannot read " + at +
                         "pipe.py: not a regular file\n" + at +
                         "pkg/b.py:1:5: review: " + VALID_ESCAPES + "\n",
                     "Scanned 4 file(s) | 2 fixable | 1 review | 1 error(s)\n"}));
  // With --no-recurse only a.py is counted: pkg is not entered and the FIFO gives no row. The
  // trailing slash on the PATH does not double the slash in the rows.
  EXPECT_EQ(
      cli({"scan", "--no-recurse", at}),
      (Outcome{
          1, at + "a.py:2:5: fixable: " + ADD_R + "\n" + at + "a.py:4:6: fixable: " + U_TO_R + "\n",
          "Scanned 1 file(s) | 2 fixable | 0 review | 0 error(s)\n"}));
}

// broken.py's unclosed triple quote gives a review row carrying the tokenizer's message.
// --only-invalid drops b.py's review row because it does not warn, but the summary still counts
// it: 5 files, 2 review.
TEST_F(CliTree, OnlyInvalidKeepsRowsThatWarnAndFailuresButCountsEverything) {
  write_bytes(dir / "pkg" / "broken.py", "x = '''\\d\n");
  const std::string at = root() + "/";
  EXPECT_EQ(cli({"scan", "--only-invalid", root()}),
            (Outcome{1,
                     at + "a.py:2:5: fixable: " + ADD_R + "\n" + at + "a.py:4:6: fixable: " +
                         U_TO_R + "\n" + at + "pipe.py:0:0: read-error: cannot read " + at +
                         "pipe.py: not a regular file\n" + at +
                         "pkg/broken.py:1:5: review: Tokenizer reported a possible unclosed "
                         "string: EOF in multi-line string\n",
                     "Scanned 5 file(s) | 2 fixable | 2 review | 1 error(s)\n"}));
  // Rows left out do not count toward the exit status.
  EXPECT_EQ(cli({"scan", "--only-invalid", root() + "/pkg/b.py"}),
            (Outcome{0, "", "Scanned 1 file(s) | 0 fixable | 1 review | 0 error(s)\n"}));
}

TEST(CliEscapeInvalid, DoublesInvalidEscapesOfReviewLiteralsAndNamesThoseLeftAlone) {
  TempDir dir;
  const std::string before =
      "a = '''\\d+\\n'''\n"               // valid and invalid escapes: \d doubled
      "b = b'''\\w\\u1234'''\n"           // bytes: \w and \u are not escapes
      "c = '''\\d\\400'''\n"              // octal above \377: left alone
      "d = '''\\N{NO SUCH NAME}\\d'''\n"  // rejected by Python: left alone
      "e = f\"{'''\\d\\n'''=}\"\n"        // printed as written: left alone
      "g = '''\\d'''\n"                   // fixable: gets r
      "h = '''\\n'''\n";                  // valid escapes only: not touched
  write_bytes(dir / "m.py", before);
  const std::string after =
      "a = '''\\\\d+\\n'''\n"
      "b = b'''\\\\w\\\\u1234'''\n"
      "c = '''\\d\\400'''\n"
      "d = '''\\N{NO SUCH NAME}\\d'''\n"
      "e = f\"{'''\\d\\n'''=}\"\n"
      "g = r'''\\d'''\n"
      "h = '''\\n'''\n";
  // Columns point at the literal. For e it is 8, the inner '''...''' inside the f-string's braces,
  // not the f-string itself.
  const std::string left_alone =
      "m.py:3:5: left alone: Holds an octal escape above \\377, whose value is one character; "
      "doubling its backslash would change it.\n"
      "m.py:4:5: left alone: Holds an escape that Python rejects, so there is no value to keep.\n"
      "m.py:5:8: left alone: Part of a self-documenting f-string expression; adding r would "
      "change the printed text.\n";
  // --diff writes nothing. It exits 1 because there is a diff to show, and the left-alone lines
  // come before the counts: 1 fixed (g) and 2 escaped (a, b).
  const Outcome diff = run_program({"fix", "--escape-invalid", "--diff", "."}, dir.path());
  EXPECT_EQ(diff.status, 1);
  // c, d and e are the three literals that warn and keep their text.
  const std::string three_left = "3 string(s) that Python warns about left as they are.\n";
  EXPECT_EQ(diff.err,
            left_alone + "Would fix 1 string(s).\nWould escape 2 string(s).\n" + three_left);
  EXPECT_EQ(read_bytes(dir / "m.py"), before);
  // A literal that warns and is left as it is fails the run, so that a fix hook stops.
  EXPECT_EQ(
      run_program({"fix", "--escape-invalid", "."}, dir.path()),
      (Outcome{1, "", left_alone + "Fixed 1 string(s).\nEscaped 2 string(s).\n" + three_left}));
  EXPECT_EQ(read_bytes(dir / "m.py"), after);
  EXPECT_EQ(read_bytes(dir / "m.py.bak"), before);
  // Without the option only r is given, and every literal that warns is named.
  write_bytes(dir / "m.py", before);
  const std::string hint = " Only --escape-invalid repairs its invalid escapes.\n";
  EXPECT_EQ(run_program({"fix", "."}, dir.path()),
            (Outcome{1, "",
                     "m.py:1:5: left alone: " + VALID_ESCAPES + hint +
                         "m.py:2:6: left alone: Bytes string; raw-prefix repair is not applied "
                         "automatically." +
                         hint + left_alone +
                         "Fixed 1 string(s).\n5 string(s) that Python warns about left as they "
                         "are.\n"}));
}

TEST_F(CliTree, ScanPrintsJsonLines) {
  const Outcome run = cli({"scan", "--format", "json", "--no-recurse", root()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "{\"file\": \"" + root() +
                "/a.py\", \"rel\": \"a.py\", \"line\": 2, \"col\": 4, "
                "\"column\": 5, \"end_line\": 2, \"end_column\": 13, "
                "\"status\": \"fixable\", \"reason\": \"" +
                ADD_R +
                "\", \"prefix\": \"\", "
                "\"token_start\": 14, \"quote_index\": 0, \"index\": 14, \"warns\": true}\n"
                "{\"file\": \"" +
                root() +
                "/a.py\", \"rel\": \"a.py\", \"line\": 4, \"col\": 5, "
                "\"column\": 6, \"end_line\": 4, \"end_column\": 14, "
                "\"status\": \"fixable\", \"reason\": \"" +
                U_TO_R +
                "\", \"prefix\": \"u\", "
                "\"token_start\": 28, \"quote_index\": 1, \"index\": 29, \"warns\": true}\n");
}

// PATHs are taken in the order given and files named twice are not merged. b.py alone, then pkg
// (b.py and clean.py), then clean.py make 4 files, and b.py's row appears twice.
TEST_F(CliTree, PathsComeInTheOrderGivenAndFilesAsGiven) {
  const Outcome run =
      cli({"scan", root() + "/pkg/b.py", root() + "/pkg", root() + "/pkg/clean.py"});
  const std::string row = root() + "/pkg/b.py:1:5: review: " + VALID_ESCAPES + "\n";
  EXPECT_EQ(run, (Outcome{1, row + row, "Scanned 4 file(s) | 0 fixable | 2 review | 0 error(s)\n"}))
      << run;
  // A file with no row gives status 0, with the summary still written to standard error.
  EXPECT_EQ(cli({"scan", root() + "/pkg/clean.py"}),
            (Outcome{0, "", "Scanned 1 file(s) | 0 fixable | 0 review | 0 error(s)\n"}));
  // Named itself, build/ is walked even though the walk from the root passes it by.
  EXPECT_EQ(cli({"scan", root() + "/build/"}),
            (Outcome{1, root() + "/build/gen.py:1:5: fixable: " + ADD_R + "\n",
                     "Scanned 1 file(s) | 1 fixable | 0 review | 0 error(s)\n"}));
  // Below the working directory, paths start there: two folders' x.py are told apart.
  write_bytes(dir / "src" / "x.py", "x = '''\\d'''\n");
  write_bytes(dir / "tests" / "x.py", "x = '''\\d'''\n");
  EXPECT_EQ(run_program({"scan", "src", "./tests/"}, dir.path()).out,
            "src/x.py:1:5: fixable: " + ADD_R + "\ntests/x.py:1:5: fixable: " + ADD_R + "\n");
}

// Every case exits 2 with nothing on standard output. A missing PATH stops the run even after a
// good one, so a.py gives no row. A FIFO named directly is refused outright rather than reported
// as a read error. Option errors add the --help hint.
TEST_F(CliTree, BadPathsAndUsageErrorsExitWithTwo) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"scan", root() + "/a.py", root() + "/missing"},
       "ostrivane-cli: " + root() + "/missing: No such file or directory\n"},
      {{"fix", root() + "/pipe.py"},
       "ostrivane-cli: " + root() + "/pipe.py: neither a folder nor a file\n"},
      {{"scan", "--format", "yaml", root()},
       "ostrivane-cli: --format must be text, json or github, not 'yaml'\n"
       "Try 'ostrivane-cli --help'.\n"},
      {{}, "ostrivane-cli: no command given\nTry 'ostrivane-cli --help'.\n"},
  };
  // Checks the whole Outcome, so a row printed before the refusal would also fail.
  for (const auto& c : cases) EXPECT_EQ(cli(c.args), (Outcome{2, "", c.err}));
  // --help after a command prints the usage text to standard output and exits 0.
  EXPECT_EQ(cli({"scan", "--help"}), (Outcome{0, usage_text(), ""}));
  // None of the refused runs above changed a.py.
  EXPECT_EQ(read_bytes(dir / "a.py"), "import re\nA = '''\\d'''\n\nB = u\"\"\"\\w\"\"\"\n");
}

// 150 files spread over the folders d0 to d6. File i holds i % 5 + 1 fixable literals, every 11th
// gets a bad dedent, and every 13th is replaced by an unclosed string. i = 0 and i = 143 meet both
// rules and end as the unclosed string. More than 300 lines of output make sure the ordering is
// really exercised.
TEST(CliJobs, OutputIsTheSameForAnyNumberOfJobs) {
  TempDir dir;
  for (int i = 0; i < 150; ++i) {
    const fs::path sub = dir / ("d" + std::to_string(i % 7));
    fs::create_directories(sub);
    std::string text;
    for (int j = 0; j <= i % 5; ++j) text += "v = '''\\d" + std::to_string(j) + "'''\n";
    if (i % 11 == 0) text += "if x:\n        a = 1\n    b = 2\n";
    if (i % 13 == 0) text = "s = '''never closed\n";
    write_bytes(sub / ("m" + std::to_string(i) + ".py"), text);
  }
  for (const char* format : {"text", "json"}) {
    const Outcome one = cli({"scan", "--jobs", "1", "--format", format, dir.path().native()});
    EXPECT_EQ(one.status, 1);
    EXPECT_GT(std::count(one.out.begin(), one.out.end(), '\n'), 300);
    // Each job count must match the single-job run byte for byte, status and summary included, so
    // rows keep the same order however the work is split.
    for (const char* jobs : {"2", "3", "16"}) {
      EXPECT_EQ(cli({"scan", "--jobs", jobs, "--format", format, dir.path().native()}), one)
          << jobs << " jobs";
    }
  }
}

// A folder named c.py.bak stands where c.py's backup would go. c.py is then left unchanged and
// named as a failure, while a.py is fixed. 2 strings are fixed, and the FIFO and c.py make 2
// failed files.
TEST_F(CliTree, FixRepairsAndReportsFailuresByName) {
  write_bytes(dir / "pkg" / "c.py", "x = '''\\d'''\n");
  fs::create_directory(dir / "pkg" / "c.py.bak");
  EXPECT_EQ(cli({"fix", "--jobs", "2", root()}),
            (Outcome{1, "",
                     "ostrivane-cli: cannot read " + root() + "/pipe.py: not a regular file\n" +
                         "ostrivane-cli: cannot write " + root() +
                         "/pkg/c.py.bak: Is a directory\n"
                         "Fixed 2 string(s).\n2 file(s) failed.\n"}));
  // The u prefix is replaced by r, and the backup keeps a.py's old bytes.
  EXPECT_EQ(read_bytes(dir / "a.py"), "import re\nA = r'''\\d'''\n\nB = r\"\"\"\\w\"\"\"\n");
  EXPECT_EQ(read_bytes(dir / "a.py.bak"), "import re\nA = '''\\d'''\n\nB = u\"\"\"\\w\"\"\"\n");
  EXPECT_EQ(read_bytes(dir / "pkg" / "c.py"), "x = '''\\d'''\n");
  // build/gen.py is not reached from the root, so fix leaves it as it was.
  EXPECT_EQ(read_bytes(dir / "build" / "gen.py"), "x = '''\\d'''\n");
  fs::remove(dir / "pkg" / "c.py.bak");
  // With the blocker gone, pkg gives 1 fix (c.py). b.py's valid escapes neither change nor get
  // named, since that literal does not warn.
  EXPECT_EQ(cli({"fix", root() + "/pkg"}), (Outcome{0, "", "Fixed 1 string(s).\n"}));
  // A second run finds a.py already fixed, so it reports 0 fixed and only the FIFO's failure.
  EXPECT_EQ(cli({"fix", root()}),
            (Outcome{1, "",
                     "ostrivane-cli: cannot read " + root() + "/pipe.py: not a regular file\n" +
                         "Fixed 0 string(s).\n1 file(s) failed.\n"}));
}

// The diff's headers name files from the working directory, so that git apply and patch -p1
// take it there, for any number of PATHs.
TEST_F(CliTree, DiffShowsTheRepairsAndWritesNothing) {
  // Without the FIFO the diff run has no failure lines, so standard error holds only the count.
  fs::remove(dir / "pipe.py");  // named as unreadable: FixRepairsAndReportsFailuresByName
  write_bytes(dir / "pkg" / "c.py", "x = '''\\d'''");
  // pkg is named before a.py, yet a.py's diff comes first. Would fix 3 is a.py's 2 strings plus
  // c.py's 1, and b.py is not in the diff.
  const Outcome run = run_program({"fix", "--diff", "pkg", "a.py"}, dir.path());
  EXPECT_EQ(run, (Outcome{1,
                          "--- a/a.py\n+++ b/a.py\n@@ -1,4 +1,4 @@\n import re\n-A = '''\\d'''\n"
                          "+A = r'''\\d'''\n \n-B = u\"\"\"\\w\"\"\"\n+B = r\"\"\"\\w\"\"\"\n"
                          "--- a/pkg/c.py\n+++ b/pkg/c.py\n@@ -1 +1 @@\n-x = '''\\d'''\n"
                          "\\ No newline at end of file\n+x = r'''\\d'''\n"
                          "\\ No newline at end of file\n",
                          "Would fix 3 string(s).\n"}))
      << run;
  EXPECT_EQ(read_bytes(dir / "a.py"), "import re\nA = '''\\d'''\n\nB = u\"\"\"\\w\"\"\"\n");
  EXPECT_FALSE(fs::exists(dir / "a.py.bak"));
  // The diff applies with git apply (or patch -p1) and gives what fix writes.
  const bool git = ::access("/usr/bin/git", X_OK) == 0;
  if (git || ::access("/usr/bin/patch", X_OK) == 0) {
    const testing::RunResult apply =
        testing::run_program(git ? std::vector<std::string>{"git", "apply", "-"}
                                 : std::vector<std::string>{"patch", "-s", "-p1"},
                             {.input = run.out, .cwd = dir.path()});
    ASSERT_EQ(apply.exit_code, 0) << apply.err;
    EXPECT_EQ(read_bytes(dir / "a.py"), "import re\nA = r'''\\d'''\n\nB = r\"\"\"\\w\"\"\"\n");
    EXPECT_EQ(read_bytes(dir / "pkg" / "c.py"), "x = r'''\\d'''");
    // After the patch is applied, a second diff finds nothing: status 0 and no output.
    EXPECT_EQ(run_program({"fix", "--diff", "."}, dir.path()),
              (Outcome{0, "", "Would fix 0 string(s).\n"}));
  }
}

// hard.py is a hard link to a.py, and out.py is a symlink to a file in another TempDir. CR LF
// endings must survive the fix.
TEST(CliFix, ShowsAndMakesTheExactChangeOncePerFileAndOnlyInsideTheFolder) {
  TempDir outside;
  TempDir dir;
  const std::string root = dir.path().native();
  const std::string crlf = "A = '''\\d'''\r\nB = 1\r\n";
  write_bytes(dir / "a.py", crlf);
  fs::create_hard_link(dir / "a.py", dir / "hard.py");
  write_bytes(outside / "victim.py", "x = '''\\d'''\n");
  fs::create_symlink(outside / "victim.py", dir / "out.py");
  // Reached through a folder walk, a link that leads outside that folder is refused and counted as
  // failed.
  const std::string refused = "ostrivane-cli: cannot fix " + root + "/out.py: it leads to " +
                              (outside / "victim.py").native() + ", outside the folder " + root +
                              "\n";

  // The folder and root/a.py both reach a.py, and hard.py is the same file again, yet only one
  // hunk appears and 1 string would be fixed. Headers keep the absolute path, since it lies
  // outside the working directory.
  EXPECT_EQ(cli({"fix", "--diff", root, root + "/a.py"}),
            (Outcome{1,
                     "--- a/" + root + "/a.py\n+++ b/" + root +
                         "/a.py\n@@ -1,2 +1,2 @@\n-A = '''\\d'''\r\n"
                         "+A = r'''\\d'''\r\n B = 1\r\n",
                     refused + "Would fix 1 string(s).\n1 file(s) failed.\n"}));
  // "./a.py" is a third spelling of the same file and 2 jobs run. Still 1 string is fixed, so the
  // file is edited once.
  EXPECT_EQ(cli({"fix", "--jobs", "2", root, root + "/./a.py"}),
            (Outcome{1, "", refused + "Fixed 1 string(s).\n1 file(s) failed.\n"}));
  // hard.py shows the change, so the linked file keeps its link. Only a.py.bak is written, not
  // hard.py.bak.
  EXPECT_EQ(read_bytes(dir / "hard.py"), "A = r'''\\d'''\r\nB = 1\r\n");
  EXPECT_EQ(read_bytes(dir / "a.py.bak"), crlf);
  EXPECT_FALSE(fs::exists(dir / "hard.py.bak"));
  EXPECT_EQ(read_bytes(outside / "victim.py"), "x = '''\\d'''\n");
  // Named by itself, the link was chosen by the user.
  EXPECT_EQ(cli({"fix", root + "/out.py"}), (Outcome{0, "", "Fixed 1 string(s).\n"}));
  EXPECT_EQ(read_bytes(outside / "victim.py"), "x = r'''\\d'''\n");
}

TEST(CliFix, EscapeInvalidMakesItsExactChangeOncePerFileWithItsBackup) {
  TempDir dir;
  const std::string root = dir.path().native();
  // A's literal spans two CR LF lines: \d at the end of the first is invalid and \n on the second
  // is valid. B holds only \s.
  const std::string crlf = "A = '''\\d\r\n\\n'''\r\nB = '''\\s'''\r\n";
  write_bytes(dir / "a.py", crlf);
  fs::create_hard_link(dir / "a.py", dir / "hard.py");
  // Escaping A touches only its first line. B gets r, and the hunk spans all 3 lines.
  EXPECT_EQ(cli({"fix", "--escape-invalid", "--diff", root, root + "/a.py"}),
            (Outcome{1,
                     "--- a/" + root + "/a.py\n+++ b/" + root +
                         "/a.py\n@@ -1,3 +1,3 @@\n-A = '''\\d\r\n"
                         "+A = '''\\\\d\r\n \\n'''\r\n-B = '''\\s'''\r\n+B = r'''\\s'''\r\n",
                     "Would fix 1 string(s).\nWould escape 1 string(s).\n"}));
  EXPECT_EQ(read_bytes(dir / "a.py"), crlf);
  // Both spellings of a.py and 2 jobs still give 1 fix and 1 escape. The status is 0 since nothing
  // is left alone.
  EXPECT_EQ(cli({"fix", "--escape-invalid", "--jobs", "2", root, root + "/./a.py"}),
            (Outcome{0, "", "Fixed 1 string(s).\nEscaped 1 string(s).\n"}));
  EXPECT_EQ(read_bytes(dir / "hard.py"), "A = '''\\\\d\r\n\\n'''\r\nB = r'''\\s'''\r\n");
  EXPECT_EQ(read_bytes(dir / "a.py.bak"), crlf);
  EXPECT_FALSE(fs::exists(dir / "hard.py.bak"));
}

TEST(CliNames, LinesNamingALiteralLeftAloneQuoteTheName) {
  TempDir dir;
  // \400 is above \377, so --escape-invalid leaves the literal alone. It starts the line, hence
  // 1:1.
  const std::string text = "'''\\400\\d'''\n";
  const std::string reason =
      "left alone: Holds an octal escape above \\377, whose value is one character; doubling "
      "its backslash would change it.\n";
  // The name holds control characters. Rows must print it in double quotes with backslash escapes
  // instead of the raw bytes.
  write_bytes(dir / "esc\033[2Kx\ny.py", text);
  const std::string one_left = "1 string(s) that Python warns about left as they are.\n";
  // Nothing is fixed, but a literal that warns is left as it is, so the status is 1.
  EXPECT_EQ(run_program({"fix", "--escape-invalid", "."}, dir.path()),
            (Outcome{1, "",
                     "\"esc\\033[2Kx\\ny.py\":1:1: " + reason +
                         "Fixed 0 string(s).\nEscaped 0 string(s).\n" + one_left}));
  // From standard input too, by the name it is given.
  std::istringstream in(text);
  std::ostringstream out;
  std::ostringstream err;
  // For "-" fix writes the resulting text to standard output, here the input unchanged. The name
  // from --stdin-filename is quoted the same way, its tab shown as \t.
  EXPECT_EQ(run_cli({"fix", "--escape-invalid", "--stdin-filename", "a\tb.py", "-"}, in, out, err),
            1);
  EXPECT_EQ(out.str(), text);
  EXPECT_EQ(err.str(), "\"a\\tb.py\":1:1: " + reason +
                           "Fixed 0 string(s).\nEscaped 0 string(s).\n" + one_left);
}

// Standard input that cannot be read (closed) is a failure with a plain reason.
TEST(CliStdin, UnreadableInputIsAFailureWithItsReason) {
  // A stream whose first read sets errno to EBADF and throws. The expected reason is errno's text,
  // not the exception's message.
  struct Closed : std::streambuf {
    int_type underflow() override {
      errno = EBADF;
      throw std::ios_base::failure("basic_filebuf::underflow error reading the file");
    }
  } closed;
  std::istream in(&closed);
  std::ostringstream out;
  std::ostringstream err;
  // An input that cannot be read is a failed file, status 1, not a usage error, and nothing is
  // written to standard output.
  EXPECT_EQ(run_cli({"fix", "-"}, in, out, err), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "ostrivane-cli: cannot read standard input: Bad file descriptor\n");
}

// When threads cannot be had (here a process limit), the run goes on with those it has.
TEST(CliJobs, FewerThreadsThanAskedIsSaidAndTheRunGoesOn) {
  // The child must drop to an unprivileged user for the process limit to bite, so the test is
  // skipped where that is not possible.
  if (!testing::can_run_unprivileged()) GTEST_SKIP() << "cannot drop to an unprivileged user";
  TempDir dir;
  // Opens the folder to the unprivileged user that the child runs as.
  fs::permissions(dir.path(), fs::perms::all);
  for (int i = 0; i < 30; ++i) write_bytes(dir / ("m" + std::to_string(i) + ".py"), "'''\\d'''\n");
  const testing::RunResult run =
      testing::run_program({OSTRIVANE_CLI_PATH, "scan", "--jobs", "200", dir.path()},
                           {.unprivileged = true, .process_limit = 3});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  // One row for each of the 30 files, so no file is lost when fewer threads run. The notice comes
  // first on standard error and the normal summary last.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 30) << run.out;
  EXPECT_TRUE(run.err.starts_with("ostrivane-cli: could start only ")) << run.err;
  EXPECT_TRUE(run.err.ends_with("Scanned 30 file(s) | 30 fixable | 0 review | 0 error(s)\n"))
      << run.err;
}

TEST(CliNames, InvalidUtf8NamesAreQuotedAndFixedThroughTheirRealPath) {
  TempDir dir;
  write_bytes(dir / "caf\xE9.py", "x = '''\\d'''\n");
  const Outcome text = run_program({"scan", "."}, dir.path());
  EXPECT_EQ(text.out, "\"caf\\351.py\":1:5: fixable: " + ADD_R + "\n");
  const Outcome json = cli({"scan", "--format=json", dir.path().native()});
  EXPECT_NE(json.out.find("\"rel\": \"caf\\udce9.py\""), std::string::npos) << json.out;
  // fix still reaches the file by its real bytes, and no failure is reported.
  EXPECT_EQ(cli({"fix", dir.path().native()}), (Outcome{0, "", "Fixed 1 string(s).\n"}));
  EXPECT_EQ(read_bytes(dir / "caf\xE9.py"), "x = r'''\\d'''\n");
}

TEST_F(CliTree, TheProgramItselfGivesTheSameOutputAndStatus) {
  // The program and run_cli agree on output and status for the same arguments.
  EXPECT_EQ(run_program({"scan", "--format", "json", root()}, dir.path()),
            cli({"scan", "--format", "json", root()}));
  // With "." the rows are relative, so the first is plain "a.py:2:5".
  const Outcome relative = run_program({"scan", "--jobs", "2", "."}, dir.path());
  EXPECT_EQ(relative.status, 1);
  EXPECT_EQ(relative.out.substr(0, relative.out.find('\n')), "a.py:2:5: fixable: " + ADD_R);
  // No arguments at all is a usage error, status 2.
  EXPECT_EQ(run_program({}, dir.path()).status, 2);
  EXPECT_EQ(run_program({"--help"}, dir.path()), (Outcome{0, usage_text(), ""}));
  // OSTRIVANE_VERSION is pasted into the expected line by string literal concatenation.
  EXPECT_EQ(run_program({"--version"}, dir.path()),
            (Outcome{0, "ostrivane-cli " OSTRIVANE_VERSION "\n", ""}));
}

// Workflow options through the real program: annotations, selection, suppression, excludes.
class CliWorkflow : public ::testing::Test {
 protected:
  std::string root() const { return dir.path().native(); }
  TempDir dir;
};

// The file property escapes %, comma, colon and newline. Worked: "odd 100%,a:b\nc.py" becomes "odd
// 100%25%2Ca%3Ab%0Ac.py". The message after :: keeps the path's colon as written.
TEST_F(CliWorkflow, GithubAnnotationsEscapePathsAndReasons) {
  write_bytes(dir / "odd 100%,a:b\nc.py", "x = '''\\d'''\n");
  fs::create_directory(dir / "sub");
  write_bytes(dir / "sub" / "b.py", "x = 1\ny = b'''\\d'''\n");
  ASSERT_EQ(::mkfifo((dir / "sub" / "p:ipe.py").c_str(), 0644), 0);
  // The odd name, sub/b.py and sub/p:ipe.py give one fixable row, one review row and one read
  // error.
  const std::string odd = "odd 100%25%2Ca%3Ab%0Ac.py";
  const std::string rows =
      "::warning file=" + odd +
      ",line=1,col=5,endLine=1,endColumn=13,title=Ostrivane fixable::" + ADD_R +
      "\n"
      "::warning file=sub/b.py,line=2,col=6,endLine=2,endColumn=14,title=Ostrivane review::Bytes "
      "string; raw-prefix "
      "repair is not applied automatically.\n"
      "::error file=sub/p%3Aipe.py,title=Ostrivane read-error::cannot read "
      "./sub/p:ipe.py: not a regular file\n";
  const std::string summary = "Scanned 3 file(s) | 1 fixable | 1 review | 1 error(s)\n";
  // The read error is an ::error with no line or column, and the others are ::warning.
  EXPECT_EQ(run_program({"scan", "--format", "github", "."}, dir.path()),
            (Outcome{1, rows, summary}));
  // A PATH given absolute still gives paths relative to the working directory.
  const Outcome absolute = run_program({"scan", "--format=github", root() + "/sub"}, dir.path());
  EXPECT_EQ(absolute.status, 1);
  // Skips the b.py row and checks only the error.
  EXPECT_EQ(absolute.out.substr(absolute.out.find('\n') + 1),
            "::error file=sub/p%3Aipe.py,title=Ostrivane read-error::cannot read " + root() +
                "/sub/p:ipe.py: not a regular file\n");
}

// --select filters the rows and the exit status but not the summary, which counts both literals
// every time. Selecting only read-error shows nothing and exits 0.
TEST_F(CliWorkflow, SelectShowsAndCountsOnlyTheChosenStatuses) {
  write_bytes(dir / "a.py", "x = '''\\d'''\ny = b'''\\d'''\n");
  const std::string summary = "Scanned 1 file(s) | 1 fixable | 1 review | 0 error(s)\n";
  const struct {
    const char* select;
    Outcome outcome;
  } cases[] = {
      {"fixable", {1, "a.py:1:5: fixable: " + ADD_R + "\n", summary}},
      {"review,read-error",
       {1, "a.py:2:6: review: Bytes string; raw-prefix repair is not applied automatically.\n",
        summary}},
      {"read-error", {0, "", summary}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_program({"scan", "--select", c.select, "."}, dir.path()), c.outcome) << c.select;
  }
}

TEST_F(CliWorkflow, NoqaCommentsKeepLiteralsOutOfScanAndFix) {
  // Lines: a 1, b 2, c 3, d 4 to 6, e 7, f 8, g 9. A bare noqa, or one whose list names W605 in
  // any case, hides a literal; noqa: E501 does not. For d the comment on its closing line counts.
  // The text "# noqa" inside f's string does not.
  const std::string text =
      "a = '''\\d'''  # noqa\n"
      "b = '''\\d'''  # NOQA:E501, W605\n"
      "c = '''\\d'''  # noqa: E501\n"
      "d = '''\n\\d\n'''  # noqa\n"
      "e = f'''\\d{a}'''  # noqa:W605\n"
      "f = f'''\\d{a} # noqa'''\n"
      "g = b'''\\d'''  # noqa\n";
  write_bytes(dir / "a.py", text);
  const Outcome scan = run_program({"scan", "."}, dir.path());
  // Only c and f are left. The f-string row adds a note that its literal sections were analyzed.
  EXPECT_EQ(scan.out, "a.py:3:5: fixable: " + ADD_R + "\n" + "a.py:8:6: fixable: " + ADD_R +
                          " F-string literal sections were analyzed.\n");
  EXPECT_EQ(scan.err, "Scanned 1 file(s) | 2 fixable | 0 review | 0 error(s)\n");
  // --no-noqa judges all seven: a to f are fixable and the bytes literal g is review.
  const Outcome all = run_program({"scan", "--no-noqa", "."}, dir.path());
  EXPECT_EQ(all.err, "Scanned 1 file(s) | 6 fixable | 1 review | 0 error(s)\n");

  // fix follows the same noqa rules: c gains r, and f's prefix becomes fr.
  EXPECT_EQ(run_program({"fix", "."}, dir.path()), (Outcome{0, "", "Fixed 2 string(s).\n"}));
  std::string fixed = text;
  fixed.replace(fixed.find("c = '''"), 7, "c = r'''");
  fixed.replace(fixed.find("f = f'''"), 8, "f = fr'''");
  EXPECT_EQ(read_bytes(dir / "a.py"), fixed);
  // Of the rest, a, b, d and e would get r. g is named as left alone, so one warning literal
  // stays.
  EXPECT_EQ(run_program({"fix", "--no-noqa", "--diff", "."}, dir.path()).err,
            "a.py:9:6: left alone: Bytes string; raw-prefix repair is not applied automatically. "
            "Only --escape-invalid repairs its invalid escapes.\nWould fix 4 string(s).\n"
            "1 string(s) that Python warns about left as they are.\n");
}

TEST_F(CliWorkflow, StandardInputInBothCommands) {
  // a is hidden by noqa, b is fixable and c is a bytes literal that warns.
  const std::string text = "a = '''\\d'''  # noqa\nb = '''\\d'''\nc = b'''\\d'''\n";
  const std::string fixed = "a = '''\\d'''  # noqa\nb = r'''\\d'''\nc = b'''\\d'''\n";
  const std::string review =
      "3:6: review: Bytes string; raw-prefix repair is not applied automatically.\n";
  const std::string bytes_left =
      "-:3:6: left alone: Bytes string; raw-prefix repair is not applied automatically. Only "
      "--escape-invalid repairs its invalid escapes.\n";
  const std::string one_left = "1 string(s) that Python warns about left as they are.\n";
  // The pyproject.toml in the working directory applies to standard input through its
  // --stdin-filename, so "gen/m.py" is excluded.
  write_bytes(dir / "pyproject.toml", "[tool.ostrivane]\nexclude = ['gen']\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    Outcome outcome;
  } cases[] = {
      {"scan",
       {"scan", "-"},
       text,
       {1, "-:2:5: fixable: " + ADD_R + "\n-:" + review,
        "Scanned 1 file(s) | 1 fixable | 1 review | 0 error(s)\n"}},
      {"scan, named",
       {"scan", "--stdin-filename", "pkg/m.py", "--format=github", "-"},
       text,
       {1,
        "::warning file=pkg/m.py,line=2,col=5,endLine=2,endColumn=13,title=Ostrivane fixable::" +
            ADD_R +
            "\n"
            "::warning file=pkg/m.py,line=3,col=6,endLine=3,endColumn=14,title=Ostrivane "
            "review::Bytes string; raw-prefix "
            "repair is not applied automatically.\n",
        "Scanned 1 file(s) | 1 fixable | 1 review | 0 error(s)\n"}},
      {"scan, excluded by pyproject.toml",
       {"scan", "--stdin-filename", "gen/m.py", "-"},
       text,
       {0, "", "Scanned 0 file(s) | 0 fixable | 0 review | 0 error(s)\n"}},
      {"scan, a name to quote",
       {"scan", "--stdin-filename", "a\nb.py", "-"},
       text,
       {1, "\"a\\nb.py\":2:5: fixable: " + ADD_R + "\n\"a\\nb.py\":" + review,
        "Scanned 1 file(s) | 1 fixable | 1 review | 0 error(s)\n"}},
      {"scan, unreadable text",
       {"scan", "-"},
       "if x:\n        a = 1\n    b = 2\n",
       {1, "-:0:0: read-error: unindent does not match any outer indentation level (line 3)\n",
        "Scanned 1 file(s) | 0 fixable | 0 review | 1 error(s)\n"}},
      // The bytes literal warns and is left as it is: named, and the exit status says so.
      {"fix", {"fix", "-"}, text, {1, fixed, bytes_left + "Fixed 1 string(s).\n" + one_left}},
      {"fix, nothing to repair",
       {"fix", "-"},
       fixed,
       {1, fixed, bytes_left + "Fixed 0 string(s).\n" + one_left}},
      {"fix keeps CR LF",
       {"fix", "-"},
       "b = '''\\d'''\r\nc = 1\r\n",
       {0, "b = r'''\\d'''\r\nc = 1\r\n", "Fixed 1 string(s).\n"}},
      {"fix, excluded",
       {"fix", "--stdin-filename", "gen/m.py", "-"},
       text,
       {0, text, "Fixed 0 string(s).\n"}},
      {"fix, not UTF-8",
       {"fix", "--stdin-filename", "m.py", "-"},
       text + "# \xFF\n",
       {1, "",
        "ostrivane-cli: cannot fix m.py: not valid UTF-8 (left unchanged so that no bytes are "
        "lost)\nFixed 0 string(s).\n1 file(s) failed.\n"}},
      {"fix, diff",
       {"fix", "--diff", "--stdin-filename", "m.py", "-"},
       text,
       {1,
        "--- a/m.py\n+++ b/m.py\n@@ -1,3 +1,3 @@\n a = '''\\d'''  # noqa\n-b = '''\\d'''\n"
        "+b = r'''\\d'''\n c = b'''\\d'''\n",
        "m.py" + bytes_left.substr(1) + "Would fix 1 string(s).\n" + one_left}},
      {"- with another PATH",
       {"fix", "-", "m.py"},
       text,
       {2, "",
        "ostrivane-cli: - (standard input) must be the only PATH\n"
        "Try 'ostrivane-cli --help'.\n"}},
  };
  // Each case runs the real program in dir with its input. Fix always echoes the resulting text to
  // standard output, except when the input is not UTF-8, when it writes nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(run_program(c.args, dir.path(), c.input), c.outcome) << c.name;
  }
}

// a.py is fixed with --no-backup and gets no .bak. b.py, fixed without the option, does.
TEST_F(CliWorkflow, NoBackupWritesNoBakFile) {
  write_bytes(dir / "a.py", "x = '''\\d'''\n");
  write_bytes(dir / "b.py", "x = '''\\d'''\n");
  EXPECT_EQ(run_program({"fix", "--no-backup", "a.py"}, dir.path()),
            (Outcome{0, "", "Fixed 1 string(s).\n"}));
  EXPECT_EQ(read_bytes(dir / "a.py"), "x = r'''\\d'''\n");
  EXPECT_FALSE(fs::exists(dir / "a.py.bak"));
  EXPECT_EQ(run_program({"fix", "b.py"}, dir.path()), (Outcome{0, "", "Fixed 1 string(s).\n"}));
  EXPECT_EQ(read_bytes(dir / "b.py.bak"), "x = '''\\d'''\n");
}

// Each name is written with the same fixable literal, so every file not excluded gives exactly one
// row.
TEST_F(CliWorkflow, ExcludesFromFlagsAndPyprojectFiles) {
  for (const char* name : {"src/a.py", "src/gen/g.py", "src/old/o.py", "lib/gen/l.py",
                           "lib/sub/s.py", "lib/sub/keep.py", "top.py"}) {
    fs::create_directories((dir / name).parent_path());
    write_bytes(dir / name, "x = '''\\d'''\n");
  }
  // The nearest pyproject.toml with a [tool.ostrivane] table counts; one without is passed by.
  write_bytes(dir / "pyproject.toml",
              "[project]\nname = 'x'\n[tool.ostrivane]\nexclude = ['gen']\n"
              "extend-exclude = ['src/old']\n");
  write_bytes(dir / "lib" / "pyproject.toml", "[tool.ostrivane]\nexclude = ['sub/s.py']\n");
  write_bytes(dir / "lib" / "sub" / "pyproject.toml", "[project]\nname = 'y'\n");
  // Runs scan in dir and returns the file part of each row, the text before the first ':', with a
  // space after each.
  const auto files = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "scan");
    std::string names;
    for (const std::string& row : [&] {
           std::vector<std::string> rows;
           std::istringstream in(run_program(args, dir.path()).out);
           for (std::string line; std::getline(in, line);) rows.push_back(line);
           return rows;
         }()) {
      names += row.substr(0, row.find(':')) + " ";
    }
    return names;
  };
  // src/gen/g.py and src/old/o.py fall to the root's exclude and extend-exclude.
  EXPECT_EQ(files({"src", "top.py"}), "src/a.py top.py ");
  // lib's table excludes only sub/s.py. gen is not excluded there, since the root's list no longer
  // applies.
  EXPECT_EQ(files({"lib"}), "lib/gen/l.py lib/sub/keep.py ");
  EXPECT_EQ(files({"lib/sub"}), "lib/sub/keep.py ");
  EXPECT_EQ(files({"lib/sub/s.py", "src/gen/g.py"}), "");  // files named directly, too
  // --isolated reads no pyproject.toml, so every file under src appears.
  EXPECT_EQ(files({"--isolated", "src"}), "src/a.py src/gen/g.py src/old/o.py ");
  // --config applies lib's file to every PATH, src included, so src's gen and old are no longer
  // excluded.
  EXPECT_EQ(files({"--config", "lib/pyproject.toml", "lib/sub", "src"}),
            "lib/sub/keep.py src/a.py src/gen/g.py src/old/o.py ");
  EXPECT_EQ(files({"--isolated", "--exclude", "src/*.py", "--exclude=o*", "src"}), "src/gen/g.py ");
  // The configuration is that of the folder the kernel resolves: sublink/.. is lib.
  fs::create_directory_symlink("lib/sub", dir / "sublink");
  // Rows keep the "sublink/.." spelling, but the excludes are lib's, the folder it resolves to.
  EXPECT_EQ(files({"sublink/.."}), "sublink/../gen/l.py sublink/../sub/keep.py ");
  // Each file has the configuration nearest to it, whatever PATH named it: lib's for the files
  // below lib (which excludes sub/s.py but not gen), so "." and the files named one by one
  // (as pre-commit names them) agree.
  EXPECT_EQ(files({"."}), "lib/gen/l.py lib/sub/keep.py src/a.py top.py ");
  EXPECT_EQ(files({"lib/gen/l.py", "lib/sub/keep.py", "lib/sub/s.py", "src/a.py", "src/gen/g.py",
                   "src/old/o.py", "top.py"}),
            "lib/gen/l.py lib/sub/keep.py src/a.py top.py ");
  EXPECT_EQ(files({"--isolated", "--exclude", "**/sub/*.py", "--exclude", "**/gen", "."}),
            "src/a.py src/old/o.py top.py ");

  // A non-string item in exclude is reported at the line where it stands, 3, with status 2.
  write_bytes(dir / "lib" / "pyproject.toml", "[tool.ostrivane]\nexclude = ['a',\n  3]\n");
  EXPECT_EQ(run_program({"scan", "lib"}, dir.path()),
            (Outcome{2, "",
                     "ostrivane-cli: " + root() +
                         "/lib/pyproject.toml:3: [tool.ostrivane] "
                         "exclude must be a list of strings\n"}));
  write_bytes(dir / "lib" / "pyproject.toml", "[tool.ostrivane]\nexclud = []\n");
  EXPECT_EQ(run_program({"fix", "lib"}, dir.path()).err,
            "ostrivane-cli: " + root() +
                "/lib/pyproject.toml:2: unknown key 'exclud' in "
                "[tool.ostrivane]\n");
  // Broken TOML is also status 2, and the message names the file and a line.
  write_bytes(dir / "lib" / "pyproject.toml", "[tool.ostrivane]\nexclude = ['a'\n");
  const Outcome malformed = run_program({"scan", "lib"}, dir.path());
  EXPECT_EQ(malformed.status, 2);
  EXPECT_TRUE(malformed.err.starts_with("ostrivane-cli: " + root() + "/lib/pyproject.toml:2: "))
      << malformed.err;
  // A key that could drive a terminal is quoted as names are.
  write_bytes(dir / "lib" / "pyproject.toml", "[tool.ostrivane]\n\"ex\\u001b[2K\" = []\n");
  EXPECT_EQ(run_program({"fix", "lib"}, dir.path()).err,
            "ostrivane-cli: " + root() +
                "/lib/pyproject.toml:2: unknown key \"ex\\033[2K\" in [tool.ostrivane]\n");
  // A --config file that does not exist is status 2. --isolated does not read lib's broken file,
  // so scanning lib/sub runs normally and exits 1 on its row.
  EXPECT_EQ(run_program({"scan", "--config", "missing.toml", "lib"}, dir.path()).status, 2);
  EXPECT_EQ(run_program({"scan", "--isolated", "lib/sub"}, dir.path()).status, 1);
}

// --all-strings, or all-strings = true in the configuration: every string literal, in scan,
// fix and standard input; JSON rows then give each literal's quotes. Without it nothing
// changes.
TEST_F(CliWorkflow, AllStringsJudgesAndRepairsEveryLiteral) {
  // x's "\d+" is a plain one-line string passed to a call. z's "\w" sits inside an f-string
  // expression. y is triple-quoted.
  const std::string text = "x = re.compile(\"\\d+\")\ny = '''\\s'''\nz = f'{\"\\w\"}'\n";
  write_bytes(dir / "a.py", text);
  const std::string rows = "a.py:1:16: fixable: " + ADD_R + "\na.py:2:5: fixable: " + ADD_R +
                           "\na.py:3:8: fixable: " + ADD_R + "\n";
  EXPECT_EQ(run_program({"scan", "--all-strings", "."}, dir.path()),
            (Outcome{1, rows, "Scanned 1 file(s) | 3 fixable | 0 review | 0 error(s)\n"}));
  // Without --all-strings only y is reported here.
  EXPECT_EQ(run_program({"scan", "."}, dir.path()).out, "a.py:2:5: fixable: " + ADD_R + "\n");
  const std::string json =
      run_program({"scan", "--all-strings", "--format", "json", "."}, dir.path()).out;
  // x's literal begins at 0-based col 15, matching column 16 in the text row.
  EXPECT_NE(json.find("\"line\": 1, \"col\": 15, "), std::string::npos) << json;
  // Only --all-strings adds "quotes" to JSON rows. For x it is a single double quote, and it is
  // the last field after "warns".
  EXPECT_NE(json.find("\"warns\": true, \"quotes\": \"\\\"\"}"), std::string::npos) << json;
  EXPECT_NE(json.find("\"quotes\": \"'''\"}"), std::string::npos) << json;
  EXPECT_EQ(run_program({"scan", "--format", "json", "."}, dir.path()).out.find("quotes"),
            std::string::npos);

  // All three gain r, the one inside the f-string's braces included.
  const std::string fixed = "x = re.compile(r\"\\d+\")\ny = r'''\\s'''\nz = f'{r\"\\w\"}'\n";
  EXPECT_EQ(run_program({"fix", "--all-strings", "-"}, dir.path(), text).out, fixed);
  // all-strings = true in the working directory's pyproject.toml turns on the same judging for
  // standard input and for fix, with no flag.
  write_bytes(dir / "pyproject.toml", "[tool.ostrivane]\nall-strings = true\n");
  EXPECT_EQ(run_program({"scan", "-"}, dir.path(), text).out,
            "-:1:16: fixable: " + ADD_R + "\n-:2:5: fixable: " + ADD_R +
                "\n-:3:8: fixable: " + ADD_R + "\n");
  EXPECT_EQ(run_program({"fix", "--no-backup", "."}, dir.path()).err, "Fixed 3 string(s).\n");
  EXPECT_EQ(read_bytes(dir / "a.py"), fixed);

  // A non-boolean all-strings is a configuration error, status 2.
  write_bytes(dir / "pyproject.toml", "[tool.ostrivane]\nall-strings = \"yes\"\n");
  EXPECT_EQ(run_program({"scan", "."}, dir.path()),
            (Outcome{2, "",
                     "ostrivane-cli: " + dir.path().native() +
                         "/pyproject.toml:2: all-strings must be true or false\n"}));
}

// --exit-zero reports as usual and exits 0 unless the command line or a configuration is wrong;
// --quiet leaves the summary lines out and keeps rows, failures and the literals left alone.
TEST_F(CliWorkflow, ExitZeroAndQuiet) {
  write_bytes(dir / "a.py", "x = '''\\d'''\ny = b'''\\d'''\n");
  const std::string rows = "a.py:1:5: fixable: " + ADD_R +
                           "\na.py:2:6: review: Bytes string; raw-prefix repair is not applied "
                           "automatically.\n";
  // -q drops the summary but keeps the rows. --exit-zero turns status 1 into 0.
  EXPECT_EQ(run_program({"scan", "--exit-zero", "-q", "."}, dir.path()), (Outcome{0, rows, ""}));
  EXPECT_EQ(run_program({"scan", "--quiet", "."}, dir.path()), (Outcome{1, rows, ""}));
  // --exit-zero does not hide a usage error: an unknown format still exits 2.
  EXPECT_EQ(run_program({"scan", "--exit-zero", "--format", "xml", "."}, dir.path()).status, 2);
  const std::string left =
      "a.py:2:6: left alone: Bytes string; raw-prefix repair is not applied automatically. Only "
      "--escape-invalid repairs its invalid escapes.\n";
  // Quiet fix drops the "Fixed" line but keeps the bytes literal left alone. --exit-zero makes
  // that exit 0, and the plain literal is still fixed.
  EXPECT_EQ(run_program({"fix", "-q", "--exit-zero", "--no-backup", "."}, dir.path()),
            (Outcome{0, "", left}));
  EXPECT_EQ(read_bytes(dir / "a.py"), "x = r'''\\d'''\ny = b'''\\d'''\n");
}

}  // namespace
}  // namespace ostrivane
