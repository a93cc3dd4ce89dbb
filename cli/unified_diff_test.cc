// Unified diffs of repaired texts: hunks, context, merging, and a missing final line feed.
#include "cli/unified_diff.h"

#include <gtest/gtest.h>

namespace ostrivane {
namespace {

// Builds lines "1" to count, each with a line feed, putting "r" before lines changed_a and
// changed_b (0 marks none), e.g. numbered(3, 2) is "1\nr2\n3\n".
std::string numbered(int count, int changed_a = 0, int changed_b = 0) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    if (i == changed_a || i == changed_b) text += "r";
    for (const char c : std::to_string(i)) text += static_cast<char>(c);
    text += '\n';
  }
  return text;
}

TEST(UnifiedDiff, EqualTextsGiveNothing) {
  EXPECT_EQ(unified_diff("a\nb\n", "a\nb\n", "a/x", "b/x"), "");
}

TEST(UnifiedDiff, HunksWithContextMergedWhenClose) {
  const struct {
    const char* name;
    std::string before, after;
    const char* diff;
  } cases[] = {
      {"first line", "1\n2\n", "r1\n2\n", "@@ -1,2 +1,2 @@\n-1\n+r1\n 2\n"},
      {"middle", numbered(10), numbered(10, 5),
       "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+r5\n 6\n 7\n 8\n"},
      {"close changes share a hunk", numbered(20, 5, 11), numbered(20),
       "@@ -2,13 +2,13 @@\n 2\n 3\n 4\n-r5\n+5\n 6\n 7\n 8\n 9\n 10\n-r11\n+11\n 12\n 13\n 14\n"},
      {"six unchanged lines between changes: one hunk", numbered(20, 5, 12), numbered(20),
       "@@ -2,14 +2,14 @@\n 2\n 3\n 4\n-r5\n+5\n 6\n 7\n 8\n 9\n 10\n 11\n-r12\n+12\n"
       " 13\n 14\n 15\n"},
      {"seven unchanged lines between changes: two hunks", numbered(20, 5, 13), numbered(20),
       "@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-r5\n+5\n 6\n 7\n 8\n"
       "@@ -10,7 +10,7 @@\n 10\n 11\n 12\n-r13\n+13\n 14\n 15\n 16\n"},
      {"far changes get two", numbered(20, 3, 15), numbered(20),
       "@@ -1,6 +1,6 @@\n 1\n 2\n-r3\n+3\n 4\n 5\n 6\n"
       "@@ -12,7 +12,7 @@\n 12\n 13\n 14\n-r15\n+15\n 16\n 17\n 18\n"},
      {"single line", "x", "rx",
       "@@ -1 +1 @@\n-x\n\\ No newline at end of file\n+rx\n"
       "\\ No newline at end of file\n"},
      {"last line without line feed", "a\nb\nc", "a\nb\nrc",
       "@@ -1,3 +1,3 @@\n a\n b\n-c\n\\ No newline at end of file\n+rc\n"
       "\\ No newline at end of file\n"},
      {"unicode", "\u00e9 = '''\\d'''\n", "\u00e9 = r'''\\d'''\n",
       "@@ -1 +1 @@\n-\xC3\xA9 = '''\\d'''\n+\xC3\xA9 = r'''\\d'''\n"},
      {"line counts differ", "a\n", "a\nb\n", "@@ -1 +1,2 @@\n-a\n+a\n+b\n"},
  };
  // Each expected diff is prefixed with both header lines; these labels hold no space, so they
  // carry no tab.
  for (const auto& c : cases) {
    EXPECT_EQ(unified_diff(c.before, c.after, "a/m.py", "b/m.py"),
              std::string("--- a/m.py\n+++ b/m.py\n") + c.diff)
        << c.name;
  }
}

}  // namespace
}  // namespace ostrivane
