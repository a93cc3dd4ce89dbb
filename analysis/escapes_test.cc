// Escape classification: the reason table, the trailing-backslash test, and the escape search
// checked against the regular expression it stands for.
#include "analysis/escapes.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "analysis/hit.h"

namespace ostrivane {
namespace {

// These are literal copies of the reason sentences in escapes.cc, so a change of wording there
// fails these expectations.
constexpr std::string_view RAW = "Already raw-prefixed.";
constexpr std::string_view BYTES = "Bytes string; raw-prefix repair is not applied automatically.";
constexpr std::string_view NONE = "No backslashes found.";
constexpr std::string_view ODD = "Raw strings cannot end with an odd number of backslashes.";
constexpr std::string_view VALID =
    "Contains valid escapes such as \\n, \\t, \\\\, \\xNN, \\uNNNN, or \\UNNNNNNNN.";
constexpr std::string_view U_TO_R =
    "Only invalid/unrecognized escapes found; u prefix can be replaced with r in Python 3.";
constexpr std::string_view ADD_R =
    "Only invalid/unrecognized escapes found; r prefix can be added.";

struct Case {
  std::string_view prefix;
  std::string_view body;
  std::string_view status;
  std::string_view reason;
};

TEST(AnalyzeBody, FollowsTheReasonTableInOrder) {
  // The cases follow the table's steps in order. Prefix letters count in any case or order, so
  // "bR" and "Rf" are raw even with an empty body or a lone backslash. "C:\path\to" holds a valid
  // \t, while "C:\path\dir" holds only \p and \d. The space in "\N {x}" breaks the brace, and
  // "\N{over\nlines}" is valid because [^}] takes a line feed.
  const Case cases[] = {
      {"R", "\\d\\n", STATUS_SKIP, RAW},
      {"rb", "\\d", STATUS_SKIP, RAW},
      {"bR", "", STATUS_SKIP, RAW},
      {"Rf", "\\", STATUS_SKIP, RAW},
      {"b", "plain", STATUS_REVIEW, BYTES},
      {"B", "\\d", STATUS_REVIEW, BYTES},
      {"", "", STATUS_SKIP, NONE},
      {"u", "no escapes", STATUS_SKIP, NONE},
      {"", "\\d+\\s*", STATUS_FIXABLE, ADD_R},
      {"u", "\\d+\\s*", STATUS_FIXABLE, U_TO_R},
      {"U", "\\d+\\s*", STATUS_FIXABLE, U_TO_R},
      {"f", "\\d+\\s*", STATUS_FIXABLE, ADD_R},
      {"F", "\\w", STATUS_FIXABLE, ADD_R},
      {"", "abc\\", STATUS_REVIEW, ODD},
      {"", "abc\\\\\\", STATUS_REVIEW, ODD},
      {"", "abc\\\\", STATUS_REVIEW, VALID},
      {"", "C:\\path\\to", STATUS_REVIEW, VALID},
      {"", "C:\\path\\dir", STATUS_FIXABLE, ADD_R},
      {"", "line\\\nnext", STATUS_REVIEW, VALID},
      {"", "\\N{EM DASH}", STATUS_REVIEW, VALID},
      {"", "\\N {x}", STATUS_FIXABLE, ADD_R},
      {"", "\\N{never closed", STATUS_FIXABLE, ADD_R},
      {"", "\\N{over\nlines}", STATUS_REVIEW, VALID},
      {"", "\\x4g", STATUS_FIXABLE, ADD_R},
      {"", "\\x4F", STATUS_REVIEW, VALID},
      {"", "\\u12g4", STATUS_FIXABLE, ADD_R},
      {"", "\\u12aF", STATUS_REVIEW, VALID},
      {"", "\\U0001F60", STATUS_FIXABLE, ADD_R},
      {"", "\\U0001F600", STATUS_REVIEW, VALID},
      {"", "\\8\\9\\A\\B\\T\\X41", STATUS_FIXABLE, ADD_R},
      {"", "\\7", STATUS_REVIEW, VALID},
      {"", "say \\\"hi\\\"", STATUS_REVIEW, VALID},
      {"", "\\'", STATUS_REVIEW, VALID},
      {"ub", "\\d", STATUS_REVIEW, BYTES},  // not a Python prefix, but classified by letters
  };
  for (const auto& c : cases) {
    const Verdict verdict = analyze_body(c.prefix, c.body);
    // The case number is the pointer difference from the start of the array.
    EXPECT_EQ(verdict.status, c.status) << "prefix " << c.prefix << " case #" << (&c - cases);
    EXPECT_EQ(verdict.reason, c.reason) << "prefix " << c.prefix << " case #" << (&c - cases);
  }
}

TEST(AnalyzeSections, TestsEachSectionAndOnlyTheTailForATrailingBackslash) {
  // The backslash ends its section and the tail "n" is separate, so no \n is formed; the second
  // case has an empty tail, so nothing trails.
  EXPECT_EQ(analyze_sections("f", {{"\\"}, {"n"}}, "n"), (Verdict{STATUS_FIXABLE, ADD_R}));
  EXPECT_EQ(analyze_sections("f", {{"\\"}}, ""), (Verdict{STATUS_FIXABLE, ADD_R}));
  // This tail is a lone backslash, which is odd, so the literal needs review whatever the sections
  // hold.
  EXPECT_EQ(analyze_sections("f", {{"a"}, {"\\"}}, "\\"), (Verdict{STATUS_REVIEW, ODD}));
  EXPECT_EQ(analyze_sections("f", {{"\\d"}, {"\\t"}}, ""), (Verdict{STATUS_REVIEW, VALID}));
  EXPECT_EQ(analyze_sections("F", {{"a"}, {"b"}}, "b"), (Verdict{STATUS_SKIP, NONE}));
  EXPECT_EQ(analyze_sections("rf", {{"\\"}}, "\\"), (Verdict{STATUS_SKIP, RAW}));
}

// The text of a self-documenting field is printed decoded, so its escapes count as the
// literal's; a format spec is decoded even under r, so its invalid escapes cannot be repaired
// by r and its valid ones keep their value.
TEST(AnalyzeSections, FieldTextAndFormatSpecsFollowTheirOwnRules) {
  constexpr auto FIELD = SectionKind::field_text;
  constexpr auto SPEC = SectionKind::format_spec;
  const Verdict field_escape{STATUS_REVIEW, REASON_FIELD_TEXT_ESCAPE};
  const Verdict spec_escape{STATUS_REVIEW, REASON_FORMAT_SPEC};
  // The \t in the field text gives the field-text reason, even though the plain text holds only
  // the invalid \d.
  EXPECT_EQ(analyze_sections("f", {{"len(\"\\t\")=", FIELD}, {"\\d"}}, "\\d"), field_escape);
  // The field text holds only \d, which is invalid, so an r is still allowed.
  EXPECT_EQ(analyze_sections("f", {{"len(r\"\\d\")=", FIELD}}, ""),
            (Verdict{STATUS_FIXABLE, ADD_R}));
  // \- is invalid in a format spec, which an r would not silence.
  EXPECT_EQ(analyze_sections("f", {{"%Y\\-%m", SPEC}}, ""), spec_escape);
  // The spec's \t is valid and does not count, so the text's \d decides: fixable. At 596 the spec
  // holds every backslash, so it is reviewed as valid.
  EXPECT_EQ(analyze_sections("f", {{"\\d"}, {"\\t>4", SPEC}}, ""),
            (Verdict{STATUS_FIXABLE, ADD_R}));
  EXPECT_EQ(analyze_sections("f", {{"a"}, {"\\t>4", SPEC}}, ""), (Verdict{STATUS_REVIEW, VALID}));
  // Text sections are checked before field text, so the \n gives the plain valid reason.
  EXPECT_EQ(analyze_sections("f", {{"\\n"}, {"x=", FIELD}}, ""), (Verdict{STATUS_REVIEW, VALID}));
}

// What CPython 3.12 reports for each kind of backslash sequence; cli/warns_test.py checks
// the same rules against CPython itself.
TEST(CheckEscapes, FollowsCPythonRulesPerKind) {
  // Each case is one section at base 0 followed by finish_escape_report. invalid lists the
  // backslash offsets: in "\d\s \w" those are 0, 2 and 5.
  const struct {
    std::string_view text;
    bool bytes;
    bool warns;
    bool rejected;
    bool octal;
    std::vector<std::size_t> invalid;
  } cases[] = {
      {"plain \\n\\t\\\\\\'\\\"\\a\\b\\f\\r\\v\\\n", false, false, false, false, {}},
      {"\\d\\s \\w", false, true, false, false, {0, 2, 5}},
      {"\\8\\9\\A", false, true, false, false, {0, 2, 4}},
      {"\\0\\377\\1234", false, false, false, false, {}},  // \123, then a 4
      {"\\400", false, true, false, true, {}},
      {"\\777", true, true, false, true, {}},
      {"\\x41\\u00e9\\U0001F600\\N{EM DASH}\\N{em dash}", false, false, false, false, {}},
      {"\\x4g", false, true, true, false, {}},
      {"\\x4g", true, true, true, false, {}},
      {"\\u12g4", false, true, true, false, {}},
      {"\\U00110000", false, true, true, false, {}},
      {"\\N{NO SUCH NAME}", false, true, true, false, {}},
      {"\\N{}", false, true, true, false, {}},
      {"\\N{EM DASH", false, true, true, false, {}},
      {"\\N EM", false, true, true, false, {}},
      {"\\N{LINE FEED}\\N{CJK UNIFIED IDEOGRAPH-4E00}\\N{HANGUL SYLLABLE GAG}",
       false,
       false,
       false,
       false,
       {}},
      {"\\N{CJK UNIFIED IDEOGRAPH-4e00}", false, true, true, false, {}},
      {"\\N{hangul syllable gag}", false, true, true, false, {}},
      {"\\N{EM DASH}\\u1234\\U00012345", true, true, false, false, {0, 11, 17}},
      {"\\d\u00e9", true, false, true, false, {}},      // not ASCII: rejected before any escape
      {"a\\", false, true, false, false, {1}},          // a section right before a field
      {"\\\u00e9\\d", false, true, false, false, {3}},  // a backslash before non-ASCII (two bytes)
                                                        // is itself
  };
  for (const auto& c : cases) {
    EscapeReport report;
    check_escapes(c.text, 0, c.bytes, report);
    finish_escape_report(report);
    const std::string name(c.text.begin(), c.text.end());
    EXPECT_EQ(report.warns, c.warns) << name;
    EXPECT_EQ(report.rejected, c.rejected) << name;
    EXPECT_EQ(report.octal_above_377, c.octal) << name;
    EXPECT_EQ(report.invalid, c.invalid) << name;
  }
  // Two sections share one report, each added at its own base, so the offsets come out as 10 + 0
  // and 20 + 0.
  EscapeReport sections;
  check_escapes("\\d", 10, false, sections);
  check_escapes("\\q", 20, false, sections);
  EXPECT_EQ(sections.invalid, (std::vector<std::size_t>{10, 20}));
}

TEST(HasOddTrailingBackslashes, CountsOnlyTheFinalRun) {
  EXPECT_FALSE(has_odd_trailing_backslashes(""));
  EXPECT_FALSE(has_odd_trailing_backslashes("abc"));
  EXPECT_TRUE(has_odd_trailing_backslashes("\\"));
  EXPECT_TRUE(has_odd_trailing_backslashes("a\\"));
  EXPECT_FALSE(has_odd_trailing_backslashes("a\\\\"));
  EXPECT_TRUE(has_odd_trailing_backslashes("\\\\a\\\\\\"));
  EXPECT_FALSE(has_odd_trailing_backslashes("\\a"));
}

// The direct test must agree with the regular expression it replaces, searched anywhere.
TEST(ContainsValidEscape, AgreesWithTheRegularExpressionOnRandomBodies) {
  // In C++ source this is the same pattern as the one quoted in escapes.h, so std::regex_search
  // gives the reference answer.
  const std::regex pattern(
      "\\\\(\n|\\\\|'|\"|[abfnrtv]|[0-7]{1,3}|x[0-9A-Fa-f]{2}|N\\{[^}]*\\}|u[0-9A-Fa-f]{4}|"
      "U[0-9A-Fa-f]{8})");
  // The four-backslash literal puts two backslashes in the alphabet, so backslashes turn up about
  // twice as often as other bytes.
  const std::string alphabet = "\\\\\\\\nxuUN{}04789aAfFgT'\"\n z";
  // The fixed seed makes the 20000 random bodies, each 0 to 13 bytes long, the same on every run.
  std::mt19937 random(12345);
  for (int round = 0; round < 20000; ++round) {
    std::string body;
    const int length = static_cast<int>(random() % 14);
    for (int k = 0; k < length; ++k) body.push_back(alphabet[random() % alphabet.size()]);
    const std::string wide(body.begin(), body.end());
    EXPECT_EQ(contains_valid_escape(wide), std::regex_search(body, pattern)) << body;
  }
}

}  // namespace
}  // namespace ostrivane
