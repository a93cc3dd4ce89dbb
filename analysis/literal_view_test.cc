// Escape marks of a body and of a literal located in its text.
#include "analysis/literal_view.h"

#include <gtest/gtest.h>

#include <random>

#include "analysis/escapes.h"

namespace ostrivane {
namespace {

using Marks = std::vector<EscapeMark>;

TEST(EscapeMarks, ReadsEscapesFromLeftToRightAsPythonDoes) {
  struct Case {
    std::u32string_view body;
    Marks marks;
  };
  const Case cases[] = {
      {U"plain", {}},
      {U"\\d+", {{0, 2, false}}},
      {U"\\\\d", {{0, 2, true}}},  // \\ then a plain d
      {U"a\\n\\d", {{1, 3, true}, {3, 5, false}}},
      {U"\\x4g\\x41", {{0, 2, false}, {4, 8, true}}},
      {U"\\u00e9\\u00g", {{0, 6, true}, {6, 8, false}}},
      {U"\\U0001F600\\U0001F60", {{0, 10, true}, {10, 12, false}}},
      {U"\\N{DIGIT ONE}x", {{0, 13, true}}},
      {U"\\N{no close", {{0, 2, false}}},
      {U"\\N x}", {{0, 2, false}}},
      {U"\\1019\\8", {{0, 4, true}, {5, 7, false}}},  // at most three octal digits
      {U"\\7a", {{0, 2, true}}},
      {U"\\\n\\'\\\"", {{0, 2, true}, {2, 4, true}, {4, 6, true}}},
      {U"x\\", {{1, 2, false}}},  // a lone backslash at the end
      {U"\\\\\\", {{0, 2, true}, {2, 3, false}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape_marks(c.body), c.marks) << c.body.size();
  }
}

// On random bodies: marks are ordered, cover every backslash, start with one, and some mark is
// valid exactly when the classification finds a valid escape.
TEST(EscapeMarks, AgreeWithTheClassificationOnRandomBodies) {
  const std::u32string alphabet = U"\\\\\\dnx4fgN{}078uU a\n'";
  std::mt19937 random(15);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 14);
  for (int n = 0; n < 20000; ++n) {
    std::u32string body;
    for (std::size_t k = length(random); k > 0; --k) body.push_back(alphabet[pick(random)]);
    const Marks marks = escape_marks(body);
    bool any_valid = false;
    std::size_t covered_to = 0;
    std::size_t backslashes_covered = 0;
    for (const EscapeMark& mark : marks) {
      ASSERT_GE(mark.start, covered_to);
      ASSERT_LT(mark.start, mark.end);
      ASSERT_LE(mark.end, body.size());
      ASSERT_EQ(body[mark.start], U'\\');
      covered_to = mark.end;
      any_valid = any_valid || mark.valid;
      backslashes_covered += static_cast<std::size_t>(
          std::count(body.begin() + mark.start, body.begin() + mark.end, U'\\'));
    }
    EXPECT_EQ(backslashes_covered,
              static_cast<std::size_t>(std::count(body.begin(), body.end(), U'\\')));
    EXPECT_EQ(any_valid, contains_valid_escape(body)) << n;
  }
}

TEST(FindLiteralAt, LocatesALiteralByItsQuotesAndMarksItsEscapes) {
  struct Case {
    const char* name;
    std::u32string_view src;
    std::size_t line;
    std::size_t col;
    std::u32string_view literal;  // the text from start to end; empty: not found
    std::string prefix;
    Marks marks;  // in text positions
  };
  const Case cases[] = {
      {"plain, second on the line",
       U"a = '''x''' + \"\"\"\\d\\n\"\"\"\n",
       1,
       14,
       U"\"\"\"\\d\\n\"\"\"",
       "",
       {{17, 19, false}, {19, 21, true}}},
      {"u prefix over two lines",
       U"x = 1\ny = U'''\n\\w'''\n",
       2,
       5,
       U"U'''\n\\w'''",
       "U",
       {{15, 17, false}}},
      {"f-string: only literal sections count",
       U"f'''\\d{'\\n'}\\s'''\n",
       1,
       1,
       U"f'''\\d{'\\n'}\\s'''",
       "f",
       {{4, 6, false}, {12, 14, false}}},
      {"byte-order mark",
       U"\uFEFFx = \"\"\"\\d\"\"\"\n",
       1,
       5,
       U"\"\"\"\\d\"\"\"",
       "",
       {{8, 10, false}}},
      {"a single-quoted string is not one", U"x = '\\d'\n", 1, 4, U"", "", {}},
      {"nothing at that place", U"x = '''\\d'''\n", 1, 5, U"", "", {}},
      {"tokenizer fails before it", U"x = 'abc\ny = '''\\d'''\n", 2, 4, U"", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<LiteralPlace> place = find_literal_at(c.src, c.line, c.col);
    if (c.literal.empty()) {
      EXPECT_FALSE(place.has_value());
      continue;
    }
    ASSERT_TRUE(place.has_value());
    EXPECT_TRUE(c.src.substr(place->start, place->end - place->start) == c.literal);
    EXPECT_EQ(place->prefix, c.prefix);
    EXPECT_EQ(literal_escape_marks(c.src, *place), c.marks);
  }
}

TEST(FindLiteralAt, AMarkAcrossTwoLiteralSectionsIsMarkedInEach) {
  // f'''\{x}d''' has the literal sections \ and d: its body \d is one invalid escape.
  const std::u32string src = U"f'''\\{x}d'''\n";
  const std::optional<LiteralPlace> place = find_literal_at(src, 1, 1);
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(literal_escape_marks(src, *place), (Marks{{4, 5, false}, {8, 9, false}}));
}

}  // namespace
}  // namespace ostrivane
