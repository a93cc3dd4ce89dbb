// JSON string escaping and the JSON Lines row.
#include "cli/json.h"

#include <gtest/gtest.h>

namespace ostrivane {
namespace {

TEST(JsonString, EscapesWhatJsonRequires) {
  const struct {
    std::string text;
    const char* json;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
      {"\n\r\t\b\f", "\"\\n\\r\\t\\b\\f\""},
      {std::string("\x01\x1f\x7f\0", 4), "\"\\u0001\\u001f\\u007f\\u0000\""},
      {"caf\xC3\xA9 \xE2\x80\xA8", "\"caf\xC3\xA9 \xE2\x80\xA8\""},
      {"bad\xFF.py", "\"bad\xEF\xBF\xBD.py\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

// Each bad byte gets its own escape. ED A0 80 (an encoded surrogate) yields three escapes, and a
// lead byte C3 at the end of the name yields one.
TEST(JsonString, NamesKeepTheirBytesAsLoneSurrogates) {
  const struct {
    std::string name;
    const char* json;
  } cases[] = {
      {"caf\xC3\xA9.py", "\"caf\xC3\xA9.py\""},
      {"bad\xFF.py", "\"bad\\udcff.py\""},
      {"bad\xFE.py", "\"bad\\udcfe.py\""},
      {"cut\xE2\x82\"\n", "\"cut\\udce2\\udc82\\\"\\n\""},
      {"\xED\xA0\x80\xC3", "\"\\udced\\udca0\\udc80\\udcc3\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_name_string(c.name), c.json) << c.name;
}

// The expected column 6 is col 5 + 1, and end_column 4 is end_col 3 + 1. No quotes key appears
// because with_quotes defaults to false.
TEST(HitJson, HoldsEveryFieldWithNumbersAsNumbers) {
  Hit hit;
  hit.token_start = 4;
  hit.quote_index = 1;
  hit.index = 5;
  hit.line = 3;
  hit.col = 5;
  hit.end_line = 4;
  hit.end_col = 3;
  hit.prefix = "u";
  hit.status = "fixable";
  hit.reason = "Only \"x\"";
  hit.warns = true;
  EXPECT_EQ(hit_json("/t/a b.py", "a b.py", hit),
            "{\"file\": \"/t/a b.py\", \"rel\": \"a b.py\", \"line\": 3, \"col\": 5, "
            "\"column\": 6, \"end_line\": 4, \"end_column\": 4, \"status\": \"fixable\", "
            "\"reason\": \"Only \\\"x\\\"\", \"prefix\": \"u\", "
            "\"token_start\": 4, \"quote_index\": 1, \"index\": 5, \"warns\": true}");
}

}  // namespace
}  // namespace ostrivane
