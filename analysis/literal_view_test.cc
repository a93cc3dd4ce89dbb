// A literal located in its text, and the backslash sequences CPython 3.12 reports in it.
#include "analysis/literal_view.h"

#include <gtest/gtest.h>

namespace ostrivane {
namespace {

using Marks = std::vector<EscapeMark>;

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
  // In the first case the second literal's quotes stand at column 14, so \d covers bytes [17, 19)
  // and is reported, while \n covers [19, 21) and is valid.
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
       {{8, 11, true}, {11, 13, false}}},
      {"a backslash before a non-ASCII character or an invalid byte is not reported",
       "x = '''\\\xFF'''\n",
       1,
       4,
       "'''\\\xFF'''",
       "",
       {{7, 9, true}}},
      {"a backslash that ends an f-string section before a field",
       "f'''\\{x}d\\n'''\n",
       1,
       1,
       "f'''\\{x}d\\n'''",
       "f",
       {{4, 5, false}, {9, 11, true}}},
      {"a single-quoted string is not one", "x = '\\d'\n", 1, 4, "", "", {}},
      {"nothing at that place", "x = '''\\d'''\n", 1, 5, "", "", {}},
      {"tokenizer fails before it", "x = 'abc\ny = '''\\d'''\n", 2, 4, "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The column is that of the opening quotes, not the prefix, so the f-string cases ask for
    // column 1. In the BOM case, column 5 counts the mark as one column, although it takes three
    // bytes.
    const std::optional<LiteralPlace> place = find_literal_at(c.src, c.line, c.col);
    // An empty expected literal means nothing is found: a single-quoted string, a column one past
    // the quotes, or an unterminated string that stops the tokenizer before the literal.
    if (c.literal.empty()) {
      EXPECT_FALSE(place.has_value());
      continue;
    }
    ASSERT_TRUE(place.has_value());
    EXPECT_TRUE(c.src.substr(place->start, place->end - place->start) == c.literal);
    EXPECT_EQ(place->prefix, c.prefix);
    // The marks are byte offsets into the whole text; in the é case, \é spans three bytes, [8,
    // 11), and is valid.
    EXPECT_EQ(literal_warning_marks(c.src, *place), c.marks);
  }
}

}  // namespace
}  // namespace ostrivane
