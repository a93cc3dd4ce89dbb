// Hostile file contents through scan_file, fix_file and ostrivane-cli: a big file, a file of
// one very long line, nesting at and past the tokenizer's limits, and NUL bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/tokenizer.h"
#include "analysis/utf8.h"
#include "files/repair.h"
#include "files/scan.h"
#include "tests/hostile_support.h"

namespace ostrivane::hostile {
namespace {

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

std::size_t count_lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A block of ordinary code with one fixable docstring; the big file is many of these.
constexpr std::string_view BLOCK =
    "class Widget:\n"
    "    \"\"\"Matches \\d+ and caf\xc3\xa9 names.\"\"\"\n"
    "    def method(self, x):\n"
    "        return f\"{x!r:>10} {{lit}}\" + '''plain''' + \"s\\n\"  # (comment\n"
    "\n";

TEST(HostileText, BigFileIsScannedAndFixedWhole) {
  // The benchmark takes this to 200 MB; here it stays small enough for the sanitizers.
  const char* env = std::getenv("OSTRIVANE_HOSTILE_BIG_MB");
  const std::size_t megabytes = env != nullptr ? std::strtoul(env, nullptr, 10) : 8;
  const std::size_t blocks = megabytes * 1024 * 1024 / BLOCK.size();
  TempDir tree;
  const std::string original = repeat(BLOCK, blocks);
  write_bytes(tree / "big.py", original);

  const std::vector<Hit> hits = scan_file(tree / "big.py");
  ASSERT_EQ(hits.size(), blocks);
  EXPECT_EQ(hits.back().line, (blocks - 1) * 5 + 2);
  EXPECT_EQ(hits.back().status, "fixable");

  if (!cli_path().empty()) {
    const RunResult scan = run_cli({"scan", "--format", "json", tree.path()});
    EXPECT_EQ(scan.exit_code, 1) << scan.err;
    EXPECT_EQ(count_lines(scan.out), blocks);
    const RunResult fix = run_cli({"fix", tree.path()});
    EXPECT_EQ(fix.exit_code, 0) << fix.err;
    EXPECT_NE((fix.out + fix.err).find("Fixed " + std::to_string(blocks) + " string(s)."),
              std::string::npos)
        << fix.err;
  } else {
    EXPECT_EQ(fix_file(tree / "big.py"), blocks);
  }
  std::string fixed_block(BLOCK);
  fixed_block.insert(fixed_block.find("\"\"\""), "r");
  EXPECT_TRUE(read_bytes(tree / "big.py") == repeat(fixed_block, blocks));
  EXPECT_TRUE(read_bytes(tree / "big.py.bak") == original);
}

TEST(HostileText, OneLineOfTenMegabytes) {
  constexpr std::size_t N = 5 * 1024 * 1024;
  struct Case {
    std::string name;
    std::string head;  // what stands before the literal on the one line
    std::size_t col;   // column of the literal's quotes, in code points
  };
  const std::vector<Case> cases = {
      // Two-byte characters: columns count code points, not bytes.
      {"accents.py", "x = \"" + repeat("\xc3\xa9", N) + "\"; y = ", 4 + 1 + N + 1 + 6},
      // Many small tokens.
      {"tokens.py", "x = [" + repeat("1,", N) + "]; y = ", 5 + 2 * N + 7},
  };
  TempDir tree;
  for (const Case& c : cases) {
    write_bytes(tree / c.name, c.head + "\"\"\"\\d\"\"\"\n");
    const std::vector<Hit> hits = scan_file(tree / c.name);
    ASSERT_EQ(hits.size(), 1u) << c.name;
    EXPECT_EQ(hits[0].status, "fixable") << c.name;
    EXPECT_EQ(hits[0].line, 1u);
    EXPECT_EQ(hits[0].col, c.col) << c.name;
  }
  if (cli_path().empty()) GTEST_SKIP() << "ostrivane-cli was not built";
  const RunResult scan = run_cli({"scan", tree.path()});
  EXPECT_EQ(scan.exit_code, 1) << scan.err;
  EXPECT_NE(scan.out.find("accents.py:1:" + std::to_string(cases[0].col + 1) + ": fixable: "),
            std::string::npos)
      << scan.out;
  const RunResult fix = run_cli({"fix", tree.path()});
  EXPECT_EQ(fix.exit_code, 0) << fix.err;
  for (const Case& c : cases)
    EXPECT_TRUE(read_bytes(tree / c.name) == c.head + "r\"\"\"\\d\"\"\"\n") << c.name;
}

std::string nested_parens(std::size_t n) {
  return "x = " + repeat("(", n) + "1" + repeat(")", n) + "\n";
}
std::string nested_fstrings(std::size_t n) {
  return "x = " + repeat("f'{", n) + "1" + repeat("}'", n) + "\n";
}
std::string nested_blocks(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += std::string(i, ' ') + "if x:\n";
  return out + std::string(n, ' ') + "pass\n";
}

TEST(HostileText, NestingAtAndPastTheLimits) {
  const std::string literal = "\"\"\"\\d\"\"\"\n";
  const std::string review = "Tokenizer reported a possible unclosed string: ";
  struct Case {
    std::string name;
    std::string text;
    std::string status;
    std::string reason;  // the start of the reason
  };
  const std::vector<Case> cases = {
      {"parens_200", nested_parens(200) + literal, "fixable", "Only invalid"},
      {"parens_201", nested_parens(201) + literal, "review",
       review + "too many nested parentheses"},
      {"parens_100k", nested_parens(100000) + literal, "review",
       review + "too many nested parentheses"},
      {"open_parens_1m", repeat("(", 1000000), "review", review + "too many nested parentheses"},
      {"fstrings_149", nested_fstrings(149) + literal, "fixable", "Only invalid"},
      {"fstrings_150", nested_fstrings(150) + literal, "review",
       review + "too many nested f-strings"},
      {"fstrings_100k", nested_fstrings(100000) + literal, "review",
       review + "too many nested f-strings"},
      {"spec_2", "f\"{x:{y:{z}}}\"\n" + literal, "fixable", "Only invalid"},
      {"spec_3", "f\"{x:{y:{z:{w}}}}\"\n" + literal, "review",
       review + "f-string: expressions nested too deeply"},
      {"spec_1000", "f\"{x" + repeat(":{y", 1000) + repeat("}", 1000) + "}\"\n", "review",
       review + "f-string: expressions nested too deeply"},
      {"blocks_99", nested_blocks(99) + literal, "fixable", "Only invalid"},
      {"blocks_100", nested_blocks(100) + literal, "read-error",
       "too many levels of indentation (line 101)"},
      {"blocks_2k", nested_blocks(2000), "read-error", "too many levels of indentation"},
  };
  TempDir tree;
  for (const Case& c : cases) {
    write_bytes(tree / (c.name + ".py"), c.text);
    const std::vector<Hit> hits = scan_file(tree / (c.name + ".py"));
    ASSERT_EQ(hits.size(), 1u) << c.name;
    EXPECT_EQ(hits[0].status, c.status) << c.name;
    EXPECT_TRUE(hits[0].reason.starts_with(c.reason)) << c.name << ": " << hits[0].reason;
  }
  if (cli_path().empty()) GTEST_SKIP() << "ostrivane-cli was not built";
  const Snapshot before = snapshot(tree.path());
  const RunResult scan = run_cli({"scan", tree.path()});
  EXPECT_EQ(scan.exit_code, 1) << scan.err;
  EXPECT_NE(scan.err.find("Scanned 13 file(s) | 4 fixable | 7 review | 2 error(s)"),
            std::string::npos)
      << scan.err;
  // The two files past the limits are named as failed: they may hold literals to repair.
  const RunResult fix = run_cli({"fix", tree.path()});
  EXPECT_EQ(fix.exit_code, 1) << fix.err;
  EXPECT_TRUE(fix.err.ends_with("Fixed 4 string(s).\n2 file(s) failed.\n")) << fix.err;
  EXPECT_EQ(changed_paths(before, snapshot(tree.path())).size(), 8u);  // 4 files, 4 backups
}

TEST(HostileText, NulBytesGiveOneReviewRowAndNoWrite) {
  TempDir tree;
  const std::string text = std::string("a = \"\"\"\\d\"\"\"\nb = \"\"\"") + '\0' + "\\d\"\"\"\n";
  write_bytes(tree / "nul.py", text);
  const std::vector<Hit> hits = scan_file(tree / "nul.py");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].status, "review");
  EXPECT_EQ(hits[0].reason,
            "Tokenizer reported a possible unclosed string: source code cannot contain null bytes");
  EXPECT_EQ(fix_file(tree / "nul.py"), 0u);
  EXPECT_EQ(snapshot(tree.path()).size(), 1u);

  if (cli_path().empty()) GTEST_SKIP() << "ostrivane-cli was not built";
  const RunResult scan = run_cli({"scan", tree.path()});
  EXPECT_EQ(scan.exit_code, 1);
  EXPECT_NE(scan.out.find(": review: Tokenizer reported a possible unclosed string: source code "
                          "cannot contain null bytes"),
            std::string::npos)
      << scan.out;
  EXPECT_EQ(run_cli({"fix", tree.path()}).exit_code, 0);
  EXPECT_EQ(read_bytes(tree / "nul.py"), text);
  EXPECT_EQ(snapshot(tree.path()).size(), 1u);
}

// The texts of the NAME tokens, as UTF-8.
std::vector<std::string> names_in(const std::string& utf8) {
  const SourceText text = source_from_bytes(utf8);
  std::vector<std::string> names;
  for (const Token& t : tokenize(text))
    if (t.kind == TokenKind::NAME) names.emplace_back(token_text(text, t));
  return names;
}

// A literal without a prefix right after a name: a keyword (valid Python: return"""\d""") or
// the U+FEFF of a byte-order mark, which the tokenizer reads as a name as CPython's tokenize
// does. An r inserted there must not join the name: the repaired file must have the same names
// as before and a second fix must find nothing more to do.
TEST(HostileText, RepairNextToANameKeepsTheLiteral) {
  struct Case {
    std::string name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"keyword.py", "def f():\n    return\"\"\"\\d\"\"\"\n"},
      {"conditional.py", "x = a if\"\"\"\\d\"\"\" else b\n"},
      {"bom.py", "\xef\xbb\xbf\"\"\"\\d\"\"\"\nx = 1\n"},
  };
  TempDir tree;
  for (const Case& c : cases) {
    write_bytes(tree / c.name, c.text);
    fix_file(tree / c.name);
    const std::string once = read_bytes(tree / c.name);
    if (c.name != "bom.py") {
      // (For the mark, CPython itself would join an r to it; Python drops the mark first.)
      EXPECT_EQ(names_in(once), names_in(c.text)) << c.name << ": " << once;
    }
    EXPECT_EQ(fix_file(tree / c.name), 0u) << c.name << ": " << once;
    EXPECT_EQ(read_bytes(tree / c.name), once) << c.name;
  }
}

}  // namespace
}  // namespace ostrivane::hostile
