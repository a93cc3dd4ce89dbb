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
    std::string_view body;
    Marks marks;
  };
  const Case cases[] = {
      {"plain", {}},
      {"\\d+", {{0, 2, false}}},
      {"\\\\d", {{0, 2, true}}},  // \\ then a plain d
      {"a\\n\\d", {{1, 3, true}, {3, 5, false}}},
      {"\\x4g\\x41", {{0, 2, false}, {4, 8, true}}},
      {"\\u00e9\\u00g", {{0, 6, true}, {6, 8, false}}},
      {"\\U0001F600\\U0001F60", {{0, 10, true}, {10, 12, false}}},
      {"\\N{DIGIT ONE}x", {{0, 13, true}}},
      {"\\N{no close", {{0, 2, false}}},
      {"\\N x}", {{0, 2, false}}},
      {"\\1019\\8", {{0, 4, true}, {5, 7, false}}},  // at most three octal digits
      {"\\7a", {{0, 2, true}}},
      {"\\\n\\'\\\"", {{0, 2, true}, {2, 4, true}, {4, 6, true}}},
      {"x\\", {{1, 2, false}}},  // a lone backslash at the end
      {"\\\\\\", {{0, 2, true}, {2, 3, false}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape_marks(c.body), c.marks) << c.body.size();
  }
}

// On random bodies: marks are ordered, cover every backslash, start with one, and some mark is
// valid exactly when the classification finds a valid escape.
TEST(EscapeMarks, AgreeWithTheClassificationOnRandomBodies) {
  const std::string alphabet = "\\\\\\dnx4fgN{}078uU a\n'";
  std::mt19937 random(15);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 14);
  for (int n = 0; n < 20000; ++n) {
    std::string body;
    for (std::size_t k = length(random); k > 0; --k) body.push_back(alphabet[pick(random)]);
    const Marks marks = escape_marks(body);
    bool any_valid = false;
    std::size_t covered_to = 0;
    std::size_t backslashes_covered = 0;
    for (const EscapeMark& mark : marks) {
      ASSERT_GE(mark.start, covered_to);
      ASSERT_LT(mark.start, mark.end);
      ASSERT_LE(mark.end, body.size());
      ASSERT_EQ(body[mark.start], '\\');
      covered_to = mark.end;
      any_valid = any_valid || mark.valid;
      backslashes_covered += static_cast<std::size_t>(
          std::count(body.begin() + mark.start, body.begin() + mark.end, '\\'));
    }
    EXPECT_EQ(backslashes_covered,
              static_cast<std::size_t>(std::count(body.begin(), body.end(), '\\')));
    EXPECT_EQ(any_valid, contains_valid_escape(body)) << n;
  }
}

TEST(FindLiteralAt, LocatesALiteralByItsQuotesAndMarksItsEscapes) {
  struct Case {
    const char* name;
    std::string_view src;
    std::size_t line;
    std::size_t col;
    std::string_view literal;  // the text from start to end; empty: not found
    std::string prefix;
    Marks marks;  // in text positions
  };
  const Case cases[] = {
      {"plain, second on the line",
       "a = '''x''' + \"\"\"\\d\\n\"\"\"\n",
       1,
       14,
       "\"\"\"\\d\\n\"\"\"",
       "",
       {{17, 19, false}, {19, 21, true}}},
      {"u prefix over two lines",
       "x = 1\ny = U'''\n\\w'''\n",
       2,
       5,
       "U'''\n\\w'''",
       "U",
       {{15, 17, false}}},
      {"f-string: only literal sections count",
       "f'''\\d{'\\n'}\\s'''\n",
       1,
       1,
       "f'''\\d{'\\n'}\\s'''",
       "f",
       {{4, 6, false}, {12, 14, false}}},
      {"byte-order mark",
       "\xEF\xBB\xBFx = \"\"\"\\d\"\"\"\n",
       1,
       5,
       "\"\"\"\\d\"\"\"",
       "",
       {{10, 12, false}}},
      {"columns count code points, marks count bytes",
       "\xC3\xA9 = '''\\\xC3\xA9\\d'''\n",
       1,
       4,
       "'''\\\xC3\xA9\\d'''",
       "",
       {{8, 11, false}, {11, 13, false}}},
      {"an invalid byte after a backslash",
       "x = '''\\\xFF'''\n",
       1,
       4,
       "'''\\\xFF'''",
       "",
       {{7, 9, false}}},
      {"a single-quoted string is not one", "x = '\\d'\n", 1, 4, "", "", {}},
      {"nothing at that place", "x = '''\\d'''\n", 1, 5, "", "", {}},
      {"tokenizer fails before it", "x = 'abc\ny = '''\\d'''\n", 2, 4, "", "", {}},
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
  const std::string src = "f'''\\{x}d'''\n";
  const std::optional<LiteralPlace> place = find_literal_at(src, 1, 1);
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(literal_escape_marks(src, *place), (Marks{{4, 5, false}, {8, 9, false}}));
}

}  // namespace
}  // namespace ostrivane
