// Decoding and encoding UTF-8, including how invalid bytes are replaced.
#include "analysis/utf8.h"

#include <gtest/gtest.h>

namespace ostrivane {
namespace {

struct DecodeCase {
  std::string bytes;
  std::u32string text;
  bool valid;
};

TEST(Utf8, DecodesAndReplacesEachMaximalInvalidSubpart) {
  const DecodeCase cases[] = {
      {"", U"", true},
      {"plain ascii text longer than eight", U"plain ascii text longer than eight", true},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u00e9\u20ac\U0001F600", true},
      {"a\xFF"
       "b",
       U"a\uFFFDb", false},
      {"\xC0\xAF", U"\uFFFD\uFFFD", false},            // overlong lead is not a lead
      {"\xE2\x82", U"\uFFFD", false},                  // truncated at the end: one replacement
      {"\xE2\x82x", U"\uFFFDx", false},                // truncated before ASCII
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", false},  // encoded surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},  // past U+10FFFF
      {"\xEF\xBB\xBFx", U"\uFEFFx", true},                       // a BOM stays a character
      {std::string("a\0b", 3), std::u32string(U"a\0b", 3), true},
  };
  for (const auto& c : cases) {
    const DecodedText decoded = decode_utf8(c.bytes);
    EXPECT_EQ(decoded.text, c.text) << c.bytes;
    EXPECT_EQ(decoded.valid, c.valid) << c.bytes;
  }
}

TEST(Utf8, EncodeRoundTripsValidText) {
  const std::string bytes = "x = \"\xC3\xA9\" # \xF0\x9F\x98\x80\n\xE2\x82\xAC";
  EXPECT_EQ(encode_utf8(decode_utf8(bytes).text), bytes);
}

TEST(Utf8, SanitizeKeepsValidNamesAndReplacesBadBytes) {
  EXPECT_EQ(sanitize_utf8("caf\xC3\xA9.py"), "caf\xC3\xA9.py");
  EXPECT_EQ(sanitize_utf8("bad\xFF.py"), "bad\xEF\xBF\xBD.py");
}

}  // namespace
}  // namespace ostrivane
