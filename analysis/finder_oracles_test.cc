// The oracles themselves: the record built from a line table, and the position conversions.
#include "analysis/finder_oracles.h"

#include <gtest/gtest.h>

#include "analysis/string_finder.h"

namespace ostrivane {
namespace {

// The fixable reason for a body whose only escapes are invalid ones, such as \d below.
constexpr std::string_view ADD_R =
    "Only invalid/unrecognized escapes found; r prefix can be added.";

// The finder takes positions from the tokens; make_hit derives them from the line table.
TEST(MakeHit, AgreesWithTheFinderAndSkipsWhatNeedsNoChange) {
  const std::string src = "x = 1\n  y = Rb'''\\d''' + U\"\"\"\\d\"\"\"\n";
  const auto offsets = make_line_offsets(src);
  const auto found = find_triple_strings(src);
  ASSERT_EQ(found.size(), 1u);
  const auto made = make_hit(src, offsets, {2, 19}, "U", 1, "\\d");
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, found[0]);
  EXPECT_EQ(made->col, 20u);
  // The raw bytes literal keeps \d as written and gets no record, which is why the finder reports
  // only the U literal.
  EXPECT_FALSE(make_hit(src, offsets, {2, 6}, "Rb", 2, "\\d"));
  // With fstring set, the fixable reason gets the f-string note appended.
  const auto fstring = make_hit(src, offsets, {1, 0}, "f", 1, "\\d", true);
  ASSERT_TRUE(fstring);
  EXPECT_EQ(fstring->reason, std::string(ADD_R) + " F-string literal sections were analyzed.");
}

TEST(Positions, LineTableAndConversions) {
  const std::string src = "ab\n\ncd\n";
  // Line feeds stand at 2, 3 and 6, so lines start at 0, 3, 4 and 7; an empty text has only the
  // first line.
  EXPECT_EQ(make_line_offsets(src), (std::vector<std::size_t>{0, 3, 4, 7}));
  EXPECT_EQ(make_line_offsets(""), (std::vector<std::size_t>{0}));
  const auto offsets = make_line_offsets(src);
  EXPECT_EQ(absolute_index(offsets, 3, 1), 5u);
  EXPECT_EQ(absolute_index(offsets, 0, 2), 2u);
  EXPECT_EQ(line_col_from_index(src, 0), (std::pair<std::size_t, std::size_t>{1, 0}));
  EXPECT_EQ(line_col_from_index(src, 3), (std::pair<std::size_t, std::size_t>{2, 0}));
  EXPECT_EQ(line_col_from_index(src, 5), (std::pair<std::size_t, std::size_t>{3, 1}));
}

}  // namespace
}  // namespace ostrivane
