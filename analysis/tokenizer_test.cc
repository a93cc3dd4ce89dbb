// Tokenizer tests: whole token dumps, every failure with its message and location, the
// nesting limits, and texts too long or too large for the differential test to show.
#include "analysis/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/utf8.h"

namespace ostrivane {
namespace {

SourceText source(std::string_view utf8) { return SourceText(utf8); }

// A string from a literal that may hold NUL characters.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// One line per token: KIND 'text' line,col-end_line,end_col (line feeds in texts as \n).
std::string dump(std::string_view utf8) {
  const SourceText src = source(utf8);
  std::string out;
  for (const Token& token : tokenize(src)) {
    std::string escaped;
    for (char c : token_text(src, token))
      escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    const TextPosition start = token_start_position(src, token);
    const TextPosition end = token_end(src, token);
    out += std::string(token_kind_name(token.kind)) + " '" + escaped + "' " +
           std::to_string(start.line) + "," + std::to_string(start.col) + "-" +
           std::to_string(end.line) + "," + std::to_string(end.col) + "\n";
  }
  return out;
}

struct Failure {
  std::string kind;  // "LexicalError", "IndentationError" or "TabError"
  std::string message;
  std::uint32_t line;
  std::uint32_t col;  // 0 for the indentation failures, which carry no column
};

Failure failure_of(std::string_view utf8) {
  const SourceText src = source(utf8);
  try {
    tokenize(src);
  } catch (const LexicalError& e) {
    return {"LexicalError", e.message, e.line, e.col};
  } catch (const IndentationError& e) {
    return {e.tab_error ? "TabError" : "IndentationError", e.what(), e.line, 0};
  }
  return {"none", "", 0, 0};
}

void expect_failure(std::string_view src, const Failure& expected) {
  const Failure got = failure_of(src);
  EXPECT_EQ(got.kind, expected.kind) << src;
  EXPECT_EQ(got.message, expected.message) << src;
  EXPECT_EQ(got.line, expected.line) << src;
  EXPECT_EQ(got.col, expected.col) << src;
}

TEST(TokenizerTest, DumpsOrdinaryCode) {
  EXPECT_EQ(dump("if x:\n    y = 1  # c\n\nz"),
            "NAME 'if' 1,0-1,2\n"
            "NAME 'x' 1,3-1,4\n"
            "OP ':' 1,4-1,5\n"
            "NEWLINE '\\n' 1,5-1,6\n"
            "INDENT '    ' 2,0-2,4\n"
            "NAME 'y' 2,4-2,5\n"
            "OP '=' 2,6-2,7\n"
            "NUMBER '1' 2,8-2,9\n"
            "COMMENT '# c' 2,11-2,14\n"
            "NEWLINE '\\n' 2,14-2,15\n"
            "NL '\\n' 3,0-3,1\n"
            "DEDENT '' 4,0-4,0\n"
            "NAME 'z' 4,0-4,1\n"
            "NEWLINE '' 4,1-4,2\n"
            "ENDMARKER '' 5,0-5,0\n");
  EXPECT_EQ(dump(""), "ENDMARKER '' 1,0-1,0\n");
  EXPECT_EQ(dump("a->b**=c...d $?`"),
            "NAME 'a' 1,0-1,1\nOP '->' 1,1-1,3\nNAME 'b' 1,3-1,4\nOP '**=' 1,4-1,7\n"
            "NAME 'c' 1,7-1,8\nOP '...' 1,8-1,11\nNAME 'd' 1,11-1,12\nOP '$' 1,13-1,14\n"
            "OP '?' 1,14-1,15\nOP '`' 1,15-1,16\nNEWLINE '' 1,16-1,17\n"
            "ENDMARKER '' 2,0-2,0\n");
}

// Tokens hold byte offsets; every column given out counts code points, each maximal invalid
// UTF-8 sequence as one (U+FFFD), on the token's line and after a multi-line token.
TEST(TokenizerTest, ColumnsCountCodePointsOverTheBytes) {
  EXPECT_EQ(dump("\xC3\xA9t\xC3\xA9 = '\xE2\x82\xAC' # \xF0\x9F\x98\x80\n"
                 "x\xFF\xE2\x82 = '''a\n\xC3\xA9'''; y\n"),
            "NAME '\xC3\xA9t\xC3\xA9' 1,0-1,3\n"
            "OP '=' 1,4-1,5\n"
            "STRING ''\xE2\x82\xAC'' 1,6-1,9\n"
            "COMMENT '# \xF0\x9F\x98\x80' 1,10-1,13\n"
            "NEWLINE '\\n' 1,13-1,14\n"
            "NAME 'x\xFF\xE2\x82' 2,0-2,3\n"
            "OP '=' 2,4-2,5\n"
            "STRING ''''a\\n\xC3\xA9'''' 2,6-3,4\n"
            "OP ';' 3,4-3,5\n"
            "NAME 'y' 3,6-3,7\n"
            "NEWLINE '\\n' 3,7-3,8\n"
            "ENDMARKER '' 4,0-4,0\n");
  expect_failure("\xC3\xA9\xFF = (\xE2\x82\xAC$\n",
                 {"LexicalError", "unexpected EOF in multi-line statement", 1, 5});
  expect_failure("\xC3\xA9 = 0b12\n",
                 {"LexicalError", "invalid digit '2' in binary literal", 1, 7});
}

TEST(TokenizerTest, DumpsStringsAndPrefixes) {
  EXPECT_EQ(dump("x = rb'''a\n\\d''' ur\"\" 1f'{y}'\n"),
            "NAME 'x' 1,0-1,1\n"
            "OP '=' 1,2-1,3\n"
            "STRING 'rb'''a\\n\\d'''' 1,4-2,5\n"
            "NAME 'ur' 2,6-2,8\n"
            "STRING '\"\"' 2,8-2,10\n"
            "NUMBER '1' 2,11-2,12\n"
            "FSTRING_START 'f'' 2,12-2,14\n"
            "OP '{' 2,14-2,15\n"
            "NAME 'y' 2,15-2,16\n"
            "OP '}' 2,16-2,17\n"
            "FSTRING_END ''' 2,17-2,18\n"
            "NEWLINE '\\n' 2,18-2,19\n"
            "ENDMARKER '' 3,0-3,0\n");
  // Columns count code points; a multi-line token's end is counted on its last line.
  EXPECT_EQ(dump("\xC3\xA9 = \"\"\"\xF0\x9F\x98\x80\n\xC3\xA9\"\"\""),
            "NAME '\xC3\xA9' 1,0-1,1\nOP '=' 1,2-1,3\n"
            "STRING '\"\"\"\xF0\x9F\x98\x80\\n\xC3\xA9\"\"\"' 1,4-2,4\n"
            "NEWLINE '' 2,4-2,5\nENDMARKER '' 3,0-3,0\n");
}

TEST(TokenizerTest, DumpsFStrings) {
  // Doubled braces as CPython gives them: the text keeps one brace, the next token starts
  // after the second. A spec with a nested field ends with an empty FSTRING_MIDDLE.
  EXPECT_EQ(dump("f\"a{{b}}{x!r:>{w}}\\N{DASH}\"\n"),
            "FSTRING_START 'f\"' 1,0-1,2\n"
            "FSTRING_MIDDLE 'a{' 1,2-1,4\n"
            "FSTRING_MIDDLE 'b}' 1,5-1,7\n"
            "OP '{' 1,8-1,9\n"
            "NAME 'x' 1,9-1,10\n"
            "OP '!' 1,10-1,11\n"
            "NAME 'r' 1,11-1,12\n"
            "OP ':' 1,12-1,13\n"
            "FSTRING_MIDDLE '>' 1,13-1,14\n"
            "OP '{' 1,14-1,15\n"
            "NAME 'w' 1,15-1,16\n"
            "OP '}' 1,16-1,17\n"
            "FSTRING_MIDDLE '' 1,17-1,17\n"
            "OP '}' 1,17-1,18\n"
            "FSTRING_MIDDLE '\\N{DASH}' 1,18-1,26\n"
            "FSTRING_END '\"' 1,26-1,27\n"
            "NEWLINE '\\n' 1,27-1,28\n"
            "ENDMARKER '' 2,0-2,0\n");
  // Nested f-strings reuse the quote; a field spans lines, with a comment in it.
  EXPECT_EQ(dump("f'''{f'{x}'  # c\n}'''"),
            "FSTRING_START 'f'''' 1,0-1,4\n"
            "OP '{' 1,4-1,5\n"
            "FSTRING_START 'f'' 1,5-1,7\n"
            "OP '{' 1,7-1,8\n"
            "NAME 'x' 1,8-1,9\n"
            "OP '}' 1,9-1,10\n"
            "FSTRING_END ''' 1,10-1,11\n"
            "COMMENT '# c' 1,13-1,16\n"
            "NL '\\n' 1,16-1,17\n"
            "OP '}' 2,0-2,1\n"
            "FSTRING_END ''''' 2,1-2,4\n"
            "NEWLINE '' 2,4-2,5\n"
            "ENDMARKER '' 3,0-3,0\n");
}

TEST(TokenizerTest, ReportsLexicalFailuresAtTheConstructAtFault) {
  const std::string eof = "unexpected EOF in multi-line statement";
  const std::vector<std::pair<std::string, Failure>> cases = {
      {"x = \"abc\n", {"LexicalError", "unterminated string literal (detected at line 1)", 1, 4}},
      {"x = 'abc\\\ndef\n",
       {"LexicalError", "unterminated string literal (detected at line 2)", 1, 4}},
      {"x = 'abc", {"LexicalError", "unterminated string literal (detected at line 1)", 1, 4}},
      {"x = 1\ny = rb\"\"\"a\n\nb\n", {"LexicalError", "EOF in multi-line string", 2, 4}},
      {"x = f\"{f\"{1}\n",
       {"LexicalError", "unterminated f-string literal (detected at line 1)", 1, 7}},
      {"x = f\"\"\"abc\n{y}\n",
       {"LexicalError", "unterminated triple-quoted f-string literal (detected at line 2)", 1, 4}},
      {"f\"{x\"\n", {"LexicalError", "f-string: expecting '}'", 1, 4}},
      // A `{` outside brackets after the `:` (here after a stray `)`) ends the spec, as in
      // CPython 3.12.1: the line break is then in literal text.
      {"f\"{:{)}{{\"\"}\n",
       {"LexicalError", "unterminated f-string literal (detected at line 1)", 1, 0}},
      {"f\"a}b\"\n", {"LexicalError", "f-string: single '}' is not allowed", 1, 3}},
      {"f\"{x)}\"\n", {"LexicalError", "f-string: single '}' is not allowed", 1, 5}},
      {"x = (1,\n[2,\n", {"LexicalError", eof, 2, 0}},
      {"(\n\n\n", {"LexicalError", eof, 1, 0}},
      {"x = f\"\"\"abc\n  {y\n", {"LexicalError", eof, 2, 2}},
      {"f\"{x#}\"\n", {"LexicalError", eof, 1, 2}},
      {"x = 1 + \\\n", {"LexicalError", eof, 1, 8}},
      {"x = 1 + \\", {"LexicalError", eof, 1, 8}},
      {"x = 1 \\ 2\n",
       {"LexicalError", "unexpected character after line continuation character", 1, 6}},
      {"f\"{\\n}\"\n",
       {"LexicalError", "unexpected character after line continuation character", 1, 3}},
      {bytes("a = 1\nb = 2\x00\n"),
       {"LexicalError", "source code cannot contain null bytes", 2, 5}},
      {bytes("\"\"\"a\n\x00\"\"\"\n"),
       {"LexicalError", "source code cannot contain null bytes", 2, 0}},
      // The NUL is found when its line is read, before anything else on that line.
      {bytes("x = \"abc\x00\n"), {"LexicalError", "source code cannot contain null bytes", 1, 8}},
      {bytes("x = (\n\x00"), {"LexicalError", "source code cannot contain null bytes", 2, 0}},
      {"x\x0b= 1\n", {"LexicalError", "invalid non-printable character U+000B", 1, 1}},
      {"x = 1\x7f\n", {"LexicalError", "invalid non-printable character U+007F", 1, 5}},
      {"x = 1\r\n", {"LexicalError", "invalid non-printable character U+000D", 1, 5}},
      {"x = 1_\n", {"LexicalError", "invalid decimal literal", 1, 5}},
      {"x = 1e+\n", {"LexicalError", "invalid decimal literal", 1, 6}},
      {"x = 0x\n", {"LexicalError", "invalid hexadecimal literal", 1, 5}},
      {"x = 0b12\n", {"LexicalError", "invalid digit '2' in binary literal", 1, 7}},
      {"x = 0o8\n", {"LexicalError", "invalid digit '8' in octal literal", 1, 6}},
      {"x = 0o\n", {"LexicalError", "invalid octal literal", 1, 5}},
      // The first failure wins, even over a later one CPython would see on an earlier line.
      {"x = 0b2\ny = \"\n", {"LexicalError", "invalid digit '2' in binary literal", 1, 6}},
  };
  for (const auto& [src, expected] : cases) expect_failure(src, expected);
}

TEST(TokenizerTest, FindsANulWhenItsLineIsRead) {
  // Far into the text, and after a string that spans thousands of lines, the NUL still fails
  // exactly when CPython reads its line: not earlier (a failure on an earlier line wins) and
  // not later.
  std::string filler;
  for (int i = 0; i < 20000; ++i) filler += "x = 1\n";
  const std::string nul = std::string("y = 2") + '\0' + "\n";
  expect_failure(
      filler + "s = 'open\n" + nul,
      {"LexicalError", "unterminated string literal (detected at line 20001)", 20001, 4});
  expect_failure(filler + "s = '''open\n" + filler + nul,
                 {"LexicalError", "source code cannot contain null bytes", 40002, 5});
  expect_failure(filler + nul + "s = 'open\n",
                 {"LexicalError", "source code cannot contain null bytes", 20001, 5});

  // A failure met on the NUL's line before the NUL gives way to it; one on an earlier line
  // does not.
  const std::string nul_error = "source code cannot contain null bytes";
  expect_failure(bytes("x = 0b2 \x00\n"), {"LexicalError", nul_error, 1, 8});
  expect_failure(bytes("x = 1 \\ 2\x00\n"), {"LexicalError", nul_error, 1, 9});
  expect_failure(bytes("if x:\n    a\n  b\x00\n"), {"LexicalError", nul_error, 3, 3});
  expect_failure(bytes("x = 1 + \\\n\x00\n"), {"LexicalError", nul_error, 2, 0});
  expect_failure(bytes("x = 0b2\n\x00\n"),
                 {"LexicalError", "invalid digit '2' in binary literal", 1, 6});
}

TEST(TokenizerTest, ReportsIndentationFailuresWithTheirLine) {
  const std::string unindent = "unindent does not match any outer indentation level";
  const std::string tabs = "inconsistent use of tabs and spaces in indentation";
  expect_failure("if x:\n    a\n  b\n", {"IndentationError", unindent + " (line 3)", 3, 0});
  expect_failure("if x:\n    a\n  \\\n    b\n", {"IndentationError", unindent + " (line 4)", 4, 0});
  expect_failure("if x:\n\ty\n        z\n", {"TabError", tabs + " (line 3)", 3, 0});
  expect_failure("if x:\n        y\n\tz\n", {"TabError", tabs + " (line 3)", 3, 0});
  // Lines inside brackets and comment lines are not checked.
  expect_failure("if x:\n    a = (\n  1)\n  # c\n    b\n", {"none", "", 0, 0});
}

std::string nested_blocks(int levels) {
  std::string src;
  for (int i = 0; i < levels; ++i) src += std::string(i, ' ') + "if x:\n";
  return src + std::string(levels, ' ') + "pass\n";
}

std::string nested_fstrings(int levels) {
  std::string src = "x = ";
  for (int i = 0; i < levels; ++i) src += "f'{";
  src += "1";
  for (int i = 0; i < levels; ++i) src += "}'";
  return src + "\n";
}

TEST(TokenizerTest, LimitsAreFailuresAtTheFirstConstructPastThem) {
  const std::string at_limit = "x = " + std::string(MAX_OPEN_BRACKETS, '(') + "1" +
                               std::string(MAX_OPEN_BRACKETS, ')') + "\n";
  EXPECT_NO_THROW(tokenize(source(at_limit)));
  expect_failure("x = " + std::string(MAX_OPEN_BRACKETS + 1, '(') + "1\n",
                 {"LexicalError", "too many nested parentheses", 1, 4 + MAX_OPEN_BRACKETS});
  // The brace of a replacement field counts as a bracket.
  expect_failure("x = f'{" + std::string(MAX_OPEN_BRACKETS, '(') + "1'\n",
                 {"LexicalError", "too many nested parentheses", 1, 6 + MAX_OPEN_BRACKETS});

  EXPECT_NO_THROW(tokenize(source(nested_fstrings(MAX_FSTRING_LEVELS - 1))));
  expect_failure(nested_fstrings(MAX_FSTRING_LEVELS), {"LexicalError", "too many nested f-strings",
                                                       1, 4 + 3 * (MAX_FSTRING_LEVELS - 1)});

  EXPECT_NO_THROW(tokenize(source(nested_blocks(MAX_INDENT_LEVELS - 1))));
  expect_failure(
      nested_blocks(MAX_INDENT_LEVELS),
      {"IndentationError", "too many levels of indentation (line 101)", MAX_INDENT_LEVELS + 1, 0});

  EXPECT_NO_THROW(tokenize(source("f'{x:{y:{z}}}'\n")));
  expect_failure("f'{x:{y:{z:{w}}}}'\n",
                 {"LexicalError", "f-string: expressions nested too deeply", 1, 11});
}

TEST(TokenizerTest, CursorGivesTokensUntilTheFailureThenThrows) {
  const SourceText src = source("x = 1\ny = (\n");
  Tokenizer tokenizer(src);
  Token token;
  std::vector<TokenKind> kinds;
  try {
    while (tokenizer.next(token)) kinds.push_back(token.kind);
    FAIL() << "no failure";
  } catch (const LexicalError& e) {
    EXPECT_EQ(e.message, "unexpected EOF in multi-line statement");
    EXPECT_EQ(e.line, 2u);
    EXPECT_EQ(e.col, 4u);
  }
  EXPECT_EQ(kinds.size(), 8u);  // x = 1 NEWLINE y = ( NL
  EXPECT_FALSE(tokenizer.next(token));

  const SourceText ok = source("x\n");
  Tokenizer done(ok);
  int count = 0;
  while (done.next(token)) ++count;
  EXPECT_EQ(count, 3);
  EXPECT_EQ(token.kind, TokenKind::ENDMARKER);
  EXPECT_FALSE(done.next(token));
}

TEST(TokenizerTest, HandlesVeryLongLines) {
  // One identifier, one string and one f-string of a million characters each, and a line of
  // a hundred thousand tokens.
  const std::string name(1000000, 'n');
  const std::string body(1000000, 'b');
  const std::string many = [] {
    std::string s;
    for (int i = 0; i < 50000; ++i) s += "a,";
    return s;
  }();
  const SourceText src =
      source(name + " = '" + body + "' + f'" + body + "{x}'\n" + "t = (" + many + ")\n");
  const std::vector<Token> tokens = tokenize(src);
  ASSERT_EQ(tokens.size(), 3u + 6u + 2u + 3u + 100000u + 3u);
  EXPECT_EQ(tokens[0].end - tokens[0].start, 1000000u);
  EXPECT_EQ(tokens[2].kind, TokenKind::STRING);
  EXPECT_EQ(tokens[2].end - tokens[2].start, 1000002u);
  EXPECT_EQ(tokens[5].kind, TokenKind::FSTRING_MIDDLE);
  EXPECT_EQ(tokens[5].col, 2000010u);
  const Token& close = tokens[tokens.size() - 3];
  EXPECT_EQ(token_text(src, close), ")");
  EXPECT_EQ(close.line, 2u);
  EXPECT_EQ(close.col, 5u + 100000u);
}

TEST(TokenizerTest, HandlesFiftyMegabytes) {
  const std::string chunk =
      "class A:\n"
      "    def f(self, x):\n"
      "        \"\"\"Doc \\d with \xC3\xA9.\n\n        More.\n        \"\"\"\n"
      "        return f'{x!r:>{10}} {{ok}}' + r'\\w' + '''a''' # done\n";
  const std::size_t lines_per_chunk = 7;
  std::string text;
  std::size_t chunks = 0;
  while (text.size() < 50u * 1000 * 1000) {
    text += chunk;
    ++chunks;
  }
  const SourceText src = source(text);
  Tokenizer tokenizer(src);
  Token token;
  std::size_t strings = 0, total = 0;
  while (tokenizer.next(token)) {
    ++total;
    if (token.kind == TokenKind::STRING) ++strings;
  }
  EXPECT_EQ(token.kind, TokenKind::ENDMARKER);
  EXPECT_EQ(token.line, chunks * lines_per_chunk + 1);
  EXPECT_EQ(strings, chunks * 3);
  EXPECT_GT(total, chunks * 30);
}

}  // namespace
}  // namespace ostrivane
