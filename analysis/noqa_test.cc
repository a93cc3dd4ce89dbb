// Suppression comments: which comments count, and which literal's line they must stand on.
#include "analysis/noqa.h"

#include <gtest/gtest.h>

#include "analysis/finder_oracles.h"
#include "analysis/string_finder.h"

namespace ostrivane {
namespace {

// Each row feeds is_noqa_comment one comment alone. "# noqa:" counts as bare because no code
// follows the colon. "W6051" fails because the code read must be W605 exactly. "# see noqa" fails
// because only spaces may stand between '#' and noqa. "# type: ignore  # noqa: W605" holds through
// its second '#'.
TEST(NoqaComment, ReadsTheFormsTheLintersRead) {
  const struct {
    const char* comment;
    bool suppresses;
  } cases[] = {
      {"# noqa", true},
      {"#noqa", true},
      {"#  NoQA", true},
      {"# noqa because the test wants it", true},
      {"# noqa: W605", true},
      {"# noqa:W605", true},
      {"# noqa:  E501,W605", true},
      {"# noqa: E501, w605", true},
      {"# noqa: E501 W605 F401", true},
      {"# noqa:", true},
      {"# type: ignore  # noqa: W605", true},
      {"# noqa: E501", false},
      {"# noqa: E501,F401", false},
      {"# noqa: W6051", false},
      {"# noqaxyz", false},
      {"# no qa", false},
      {"# comment", false},
      {"# see noqa", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_noqa_comment(c.comment), c.suppresses) << c.comment;
  }
}

// The lines of the literals that are still reported after the comments are read, the same
// whether the records are filtered afterwards or as the finder streams them.
std::string reported_lines(std::string_view source) {
  const SourceView src = source;
  std::string lines;
  for (const Hit& hit : drop_noqa_hits(src, find_triple_strings(src))) {
    lines += std::to_string(hit.line) + " ";
  }
  std::string streamed;
  find_triple_strings(src,
                      [&](Hit& hit, EscapeRepair&) { streamed += std::to_string(hit.line) + " "; },
                      {.noqa = true});
  EXPECT_EQ(streamed, lines) << source;
  return lines;
}

TEST(DropNoqaHits, OnlyTheClosingQuotesLineCounts) {
  const struct {
    const char* name;
    const char* source;
    const char* reported;
  } cases[] = {
      {"bare", "a = '''\\d'''  # noqa\nb = '''\\d'''\n", "2 "},
      {"with the code", "a = '''\\d'''  # noqa: E501,W605\n", ""},
      {"other codes only", "a = '''\\d'''  # noqa: E501\n", "1 "},
      {"multi-line literal, comment on its last line", "a = '''\n\\d\n'''  # noqa\n", ""},
      {"multi-line literal, comment on its first line", "a = (  # noqa\n'''\n\\d\n''')\n", "2 "},
      {"f-string", "a = f'''\\d{x}'''  # noqa: W605\n", ""},
      {"f-string over lines", "a = f'''{x}\n\\d{\ny}'''  # noqa\n", ""},
      {"noqa inside the literal is no comment", "a = '''\\d # noqa'''\n", "1 "},
      {"noqa inside an f-string is no comment", "a = f'''\\d{x} # noqa'''\n", "1 "},
      {"comment on the next line", "a = '''\\d'''\n# noqa\n", "1 "},
      {"two literals, one line", "a = '''\\d''', '''\\w'''  # noqa\n", ""},
      {"a later literal's line", "a = '''\\d''' + '''\n\\w'''  # noqa\n", "1 "},
      {"review rows too", "a = b'''\\d'''  # noqa\nb = '''\\n\\d'''\n", "2 "},
      {"after characters of two bytes", "\xC3\xA9 = '''\\d'''  # noqa\n\xC3\xA9 = '''\\d'''\n",
       "2 "},
      {"a lexical failure is kept", "a = '''\\d'''  # noqa\nb = '''open\n", "2 "},
      {"inside a field over lines", "a = f\"{'''\\d'''  # noqa\n}\" + f\"{'''\\d'''\n}\"\n", "2 "},
      {"inside a self-documenting field", "a = f\"{'''\\d'''=}\"  # noqa\nb = '''\\d'''\n", "2 "},
      {"template strings, whose prefix is a token of its own",
       "a = t'''\\d'''  # noqa\nb = t'''\\d'''\nc = rt'''{x}\\d'''  # noqa\n", "2 "},
  };
  // The case name labels any failing row.
  for (const auto& c : cases) EXPECT_EQ(reported_lines(c.source), c.reported) << c.name;
}

}  // namespace
}  // namespace ostrivane
