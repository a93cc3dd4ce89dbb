// Splitting string tokens into prefix, quotes and body.
#include "analysis/string_token.h"

#include <gtest/gtest.h>

namespace ostrivane {
namespace {

TEST(SplitString, StartAndTokenParts) {
  const auto start = split_string_start("Rb'''");
  ASSERT_TRUE(start);
  EXPECT_EQ(start->prefix, "Rb");
  EXPECT_EQ(start->quote, "'''");
  EXPECT_EQ(start->quote_index, 2u);
  EXPECT_EQ(start->body_start, 5u);
  EXPECT_EQ(split_string_start("f'")->quote, "'");
  // No quote follows the prefix letters, so nothing is split.
  EXPECT_FALSE(split_string_start("rb"));
  EXPECT_EQ(split_string_start("'a'")->body_start, 1u);
  // x is no prefix letter, so the quote index stays 0 where x stands.
  EXPECT_FALSE(split_string_start("x'''"));

  const auto parts = split_string_token("u\"\"\"a\\d\"\"\"");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->prefix, "u");
  EXPECT_EQ(parts->body, "a\\d");
  const auto empty = split_string_token("''''''");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->body, "");
  EXPECT_FALSE(split_string_token("'''a\"\"\""));
  // Three quotes open a triple string whose closing run is missing, rather than an empty string
  // plus a quote.
  EXPECT_FALSE(split_string_token("'''"));
  const auto single = split_string_token("b'\\''");
  ASSERT_TRUE(single);
  EXPECT_EQ(single->quote, "'");
  // The escape stays as written in the body; only the last byte is matched as the closing quote.
  EXPECT_EQ(single->body, "\\'");
  EXPECT_EQ(split_string_token("''")->body, "");
  EXPECT_EQ(quotes_named(single->quote), "'");
  EXPECT_EQ(quotes_named("\"\"\""), "\"\"\"");
}

}  // namespace
}  // namespace ostrivane
