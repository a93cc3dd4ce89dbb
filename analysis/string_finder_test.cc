// The string finder: which literals it reports, with which positions and reasons.
#include "analysis/string_finder.h"

#include <gtest/gtest.h>

#include "analysis/finder_oracles.h"
#include "analysis/token.h"

namespace ostrivane {
namespace {

// The expected reasons are written out in full, so a changed wording in the finder fails these
// tests.
constexpr std::string_view ADD_R =
    "Only invalid/unrecognized escapes found; r prefix can be added.";
constexpr std::string_view U_TO_R =
    "Only invalid/unrecognized escapes found; u prefix can be replaced with r in Python 3.";
constexpr std::string_view VALID =
    "Contains valid escapes such as \\n, \\t, \\\\, \\xNN, \\uNNNN, or \\UNNNNNNNN.";
// A bytes literal gets this review reason even with no escape in it, as the bytes case without
// escapes shows.
constexpr std::string_view BYTES = "Bytes string; raw-prefix repair is not applied automatically.";

// One line per record: "line:col token_start+quote_index=index prefix status: reason".
std::string dump(const std::vector<Hit>& hits) {
  std::string out;
  for (const Hit& h : hits) {
    out += std::to_string(h.line) + ":" + std::to_string(h.col) + " " +
           std::to_string(h.token_start) + "+" + std::to_string(h.quote_index) + "=" +
           std::to_string(h.index) + " [" + h.prefix + "] " + std::string(h.status) + ": " +
           std::string(h.reason) + "\n";
  }
  return out;
}

std::string row(std::string_view pos, std::string_view prefix, std::string_view status,
                std::string_view reason) {
  // Builds the text that one expected record dumps to, with its position part given as written,
  // such as "1:4 4+0=4".
  return std::string(pos) + " [" + std::string(prefix) + "] " + std::string(status) + ": " +
         std::string(reason) + "\n";
}

struct Case {
  const char* name;
  // An empty expected text means the finder gives no record for that source.
  std::string_view src;
  std::string expected;
};

TEST(FindTripleStrings, ReportsLiteralsFromTheTokenStream) {
  // add_r is a std::string so that " F-string literal sections were analyzed." can be appended to
  // it.
  const std::string add_r(ADD_R);
  // With default options, single-quoted literals give no row, raw ones are skipped, and ur before
  // a literal is a name, so the literal after it has no prefix. A tab counts one column, and é and
  // the four-byte character count one code point each, which puts the last literal at 10. A mark
  // at the start counts one column, yet the r after it stays a prefix.
  const Case cases[] = {
      {"no triple-quoted literal", "x = '\\d'\ny = \"a\"\n", ""},
      {"quotes in a comment and in a short string", "# '''\\d'''\nx = \"a'''b\" + 'x\"\"\"\\d'\n",
       ""},
      {"single-quoted literal never reported", "x = '\\d' \"\\s\"\n", ""},
      {"two adjacent literals in order", "x = \"\"\"\\d\"\"\" \"\"\"\\s\"\"\"\n",
       row("1:4 4+0=4", "", "fixable", ADD_R) + row("1:13 13+0=13", "", "fixable", ADD_R)},
      {"u prefix on line 3", "a = 1\nb = 2\nx = u\"\"\"\\d\"\"\"\n",
       row("3:5 16+1=17", "u", "fixable", U_TO_R)},
      {"bytes literal without escapes", "b\"\"\"plain\"\"\"\n",
       row("1:1 0+1=1", "b", "review", BYTES)},
      {"raw literal skipped", "r'''\\d''' + R\"\"\"\\n\"\"\"\n", ""},
      {"valid escape needs review", "'''a\\nb'''\n", row("1:0 0+0=0", "", "review", VALID)},
      {"tab counts one column", "\tx = '''\\w'''\n", row("1:5 5+0=5", "", "fixable", ADD_R)},
      {"multi-line docstring", "def f():\n    \"\"\"Match \\d+.\n\n    More.\n    \"\"\"\n",
       row("2:4 13+0=13", "", "fixable", ADD_R)},
      {"f-string sections analysed, nested literal not reported",
       "f\"\"\"{value}\\d{'''\\n'''}\"\"\"\n",
       row("1:1 0+1=1", "f", "fixable", add_r + " F-string literal sections were analyzed.")},
      {"f-string with a valid escape", "F'''\\t{x}'''\n", row("1:1 0+1=1", "F", "review", VALID)},
      {"triple literal inside a single-quoted f-string", "f\"{'''\\d'''}\"\n",
       row("1:3 3+0=3", "", "fixable", ADD_R)},
      {"illegal prefix read as a name", "ur'''\\d'''\n", row("1:2 2+0=2", "", "fixable", ADD_R)},
      {"literal after a BOM", "\uFEFF\"\"\"\\d\"\"\"\n", row("1:1 1+0=1", "", "fixable", ADD_R)},
      {"a BOM is no part of a name: the r after it is a prefix", "\uFEFFr'''\\d'''\n", ""},
      {"non-ASCII before a literal counts code points", "\u00e9 = '\U0001F600' + '''\\d'''\n",
       row("1:10 10+0=10", "", "fixable", ADD_R)},
  };
  for (const auto& c : cases) EXPECT_EQ(dump(find_triple_strings(c.src)), c.expected) << c.name;
}

// This is the same text as SELF_DOCUMENTING_REASON, written out so that a change to either one
// shows here.
constexpr std::string_view SELF_DOC =
    "Part of a self-documenting f-string expression; adding r would change the printed text.";

// Replacement fields, literal sections and template-string prefixes.
TEST(FindTripleStrings, ReadsFStringsAsWrittenAndTemplatePrefixes) {
  // The reason an f-string gets when r can be added after its literal sections were judged.
  const std::string sections = std::string(ADD_R) + " F-string literal sections were analyzed.";
  // Only an = that ends a field's expression makes the field self-documenting. A keyword
  // argument's = and an == leave the literal fixable, and so does a literal in the spec or in a
  // later field. A literal nested deeper, even in an inner f-string's field, still belongs to the
  // outer expression.
  const Case cases[] = {
      {"self-documenting field", "f\"{'''\\d'''=}\"", row("1:3 3+0=3", "", "review", SELF_DOC)},
      {"= with spaces, around a call", "f\"{len('''\\d''') = }\"",
       row("1:7 7+0=7", "", "review", SELF_DOC)},
      {"= then a conversion", "f\"{'''\\d'''=!r}\"", row("1:3 3+0=3", "", "review", SELF_DOC)},
      {"= then a spec", "f\"{'''\\d'''=:>9}\"", row("1:3 3+0=3", "", "review", SELF_DOC)},
      {"a review literal too", "f\"{b'''\\d'''=}\"", row("1:4 3+1=4", "b", "review", SELF_DOC)},
      {"triple f-string inside", "f\"{f'''\\d{x}'''=}\"",
       row("1:4 3+1=4", "f", "review", SELF_DOC)},
      {"in a nested field of a self-documenting one", "f\"{f'{'''\\d'''}'=}\"",
       row("1:6 6+0=6", "", "review", SELF_DOC)},
      {"= of a keyword argument", "f\"{g(a='''\\d''')}\"", row("1:7 7+0=7", "", "fixable", ADD_R)},
      {"== comparison", "f\"{'''\\d'''==x}\"", row("1:3 3+0=3", "", "fixable", ADD_R)},
      {"in the spec of a self-documenting field", "f\"{x=:{'''\\d'''}}\"",
       row("1:7 7+0=7", "", "fixable", ADD_R)},
      {"field after a self-documenting one", "f\"{x=}{'''\\d'''}\"",
       row("1:7 7+0=7", "", "fixable", ADD_R)},
      {"backslash before a field", "f\"\"\"\\{x}\"\"\"",
       row("1:1 0+1=1", "f", "fixable", sections)},
      {"no escape across a field", "f\"\"\"\\{x}n\"\"\"",
       row("1:1 0+1=1", "f", "fixable", sections)},
      {"valid escape in a later section", "f\"\"\"\\{x}\\n\"\"\"",
       row("1:1 0+1=1", "f", "review", VALID)},
      {"template string", "x = t'''\\d'''", row("1:5 4+1=5", "t", "fixable", ADD_R)},
      {"raw template strings", "x = rt'''\\d''' + Tr'''\\d'''", ""},
      {"template string with a valid escape", "T'''\\n'''", row("1:1 0+1=1", "T", "review", VALID)},
      {"other names are no prefix", "tt'''\\d''' + t '''\\d''' + t'\\d' + tu'''\\d'''",
       row("1:2 2+0=2", "", "fixable", ADD_R) + row("1:15 15+0=15", "", "fixable", ADD_R) +
           row("1:36 36+0=36", "", "fixable", ADD_R)},
      {"a name before a prefixed literal", "t b'''\\d''' + tb'''x'''",
       row("1:3 2+1=3", "b", "review", BYTES)},
  };
  // "\{x}n" is a backslash, a field and then n, so no \n forms across the field and the f-string
  // stays fixable; "\{x}\n" holds a real \n in its second section. t is a prefix alone or with one
  // r. tt, tu and a t followed by a space are names, and tb''' is a name before a plain literal
  // that gives no row.
  for (const auto& c : cases) EXPECT_EQ(dump(find_triple_strings(c.src)), c.expected) << c.name;
}

// With every string literal: single-quoted literals and those inside replacement fields get
// rows of their own, judged by the same rules, in source order, each with its quotes.
std::string dump_all(std::string_view src) {
  // Unlike dump, this leaves out the token offsets and prints each literal's quotes.
  std::string out;
  find_triple_strings(src,
                      [&](Hit& h, EscapeRepair&) {
                        out += std::to_string(h.line) + ":" + std::to_string(h.col) + " " +
                               std::string(h.quotes) + " [" + h.prefix + "] " +
                               std::string(h.status) + ": " + std::string(h.reason) + "\n";
                      },
                      {.all_strings = true});
  return out;
}

std::string quoted(std::string_view pos, std::string_view quotes, std::string_view prefix,
                   std::string_view status, std::string_view reason) {
  return std::string(pos) + " " + std::string(quotes) + " [" + std::string(prefix) + "] " +
         std::string(status) + ": " + std::string(reason) + "\n";
}

TEST(FindTripleStrings, EveryStringLiteralWhenAsked) {
  const std::string add_r(ADD_R);
  // Here every f-string gets this reason, whether single- or triple-quoted.
  const std::string in_fstring = add_r + " F-string literal sections were analyzed.";
  // A line continuation and an escaped quote count as valid escapes, so those literals need
  // review. Rb and rf are raw and give no row, which leaves U, b and F in the prefix case. Nested
  // f-strings come in order of their start (1, 4, 8), although the inner ones close first.
  const Case cases[] = {
      {"single-quoted, both quotes",
       R"(x = '\d' + "\w")"
       "\n",
       quoted("1:4", "'", "", "fixable", ADD_R) + quoted("1:11", "\"", "", "fixable", ADD_R)},
      {"a line continuation is a valid escape", "x = 'a\\\n\\d'\n",
       quoted("1:4", "'", "", "review", VALID)},
      {"an escaped quote is a valid escape",
       R"(x = '\'\d' + "\"\d")"
       "\n",
       quoted("1:4", "'", "", "review", VALID) + quoted("1:13", "\"", "", "review", VALID)},
      {"implicit concatenation: each on its own",
       R"(x = "\d" "\n" '''\s''')"
       "\n",
       quoted("1:4", "\"", "", "fixable", ADD_R) + quoted("1:9", "\"", "", "review", VALID) +
           quoted("1:14", "'''", "", "fixable", ADD_R)},
      {"prefixes in every case",
       R"(a = U'\d', b'\d', Rb'\d', F'\d{x}', rf'\d')"
       "\n",
       quoted("1:5", "'", "U", "fixable", U_TO_R) + quoted("1:12", "'", "b", "review", BYTES) +
           quoted("1:27", "'", "F", "fixable", in_fstring)},
      {"a literal inside a field",
       R"(f"{'\d'}")"
       "\n",
       quoted("1:3", "'", "", "fixable", ADD_R)},
      {"a nested literal in a triple-quoted f-string",
       R"(f"""{"""\d"""}\w""")"
       "\n",
       quoted("1:1", "\"\"\"", "f", "fixable", in_fstring) +
           quoted("1:5", "\"\"\"", "", "fixable", ADD_R)},
      {"nested f-strings in source order",
       R"(f'{f"\d{'\w'}"}\s')"
       "\n",
       quoted("1:1", "'", "f", "fixable", in_fstring) +
           quoted("1:4", "\"", "f", "fixable", in_fstring) +
           quoted("1:8", "'", "", "fixable", ADD_R)},
      {"inside a self-documenting field, whose text the f-string prints decoded",
       R"(f"{'\d'=}")"
       "\n",
       quoted("1:1", "\"", "f", "fixable", in_fstring) +
           quoted("1:3", "'", "", "review", SELF_DOC)},
      {"a literal after the = of a field (Python rejects it, a repair must keep it)",
       R"(f"{x='\d'}")"
       "\n",
       quoted("1:1", "\"", "f", "fixable", in_fstring) +
           quoted("1:5", "'", "", "review", SELF_DOC)},
      {"a template prefix",
       R"(t'\d')"
       "\n",
       quoted("1:1", "'", "t", "fixable", ADD_R)},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_all(c.src), c.expected) << c.name;
  // Without the choice, the nested literal of a triple-quoted f-string stays unreported.
  EXPECT_EQ(dump(find_triple_strings(R"(f"""{"""\d"""}""")")), "");
}

TEST(FindTripleStrings, WarnsAndEscapeRepairsFollowEachLiteral) {
  std::vector<EscapeRepair> repairs;
  // Byte offsets count across the whole text. Line e starts at byte 58, which puts the backslash
  // of \w at 69. In line a only the \d backslash, at 7, is doubled, because its \n must stay a
  // valid escape.
  const auto hits = find_with_repairs(
      "a = '''\\d\\n'''\nb = '''\\n'''\nc = '''\\d'''\nd = '''\\400\\n'''\n"
      "e = f'''{x}\\w\\n'''\nf = f\"{'''\\d\\n'''=}\"\n",
      repairs);
  ASSERT_EQ(hits.size(), 6u);
  ASSERT_EQ(repairs.size(), 6u);
  EXPECT_TRUE(hits[0].warns);
  EXPECT_EQ(repairs[0].backslashes, (std::vector<std::size_t>{7}));
  EXPECT_FALSE(hits[1].warns);
  EXPECT_TRUE(repairs[1].backslashes.empty() && repairs[1].refusal.empty());
  EXPECT_TRUE(hits[2].warns);  // fixable: it gets r, not a doubled backslash
  EXPECT_TRUE(repairs[2].backslashes.empty() && repairs[2].refusal.empty());
  EXPECT_TRUE(hits[3].warns);
  // This literal warns, yet it gets neither r nor a doubled backslash: its refusal names the octal
  // escape.
  EXPECT_TRUE(repairs[3].refusal.starts_with("Holds an octal escape above \\377"));
  EXPECT_EQ(repairs[4].backslashes, (std::vector<std::size_t>{69}));
  EXPECT_EQ(repairs[5].refusal, SELF_DOC);
  EXPECT_TRUE(repairs[5].backslashes.empty());

  // Python 3.12 cannot see a template string's fields: a doubled backslash could land in one.
  find_with_repairs("t'''{'\\d'=}\\n'''", repairs);
  ASSERT_EQ(repairs.size(), 1u);
  EXPECT_TRUE(repairs[0].backslashes.empty());
  EXPECT_TRUE(repairs[0].refusal.starts_with("A template string"));

  // The unclosed literal gives only the failure record, which never warns, and one empty repair
  // beside it.
  const auto failed = find_with_repairs("x = '''\\d", repairs);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_TRUE(failed[0].lexical_failure);
  EXPECT_FALSE(failed[0].warns);
  EXPECT_EQ(repairs.size(), 1u);
}

TEST(FindTripleStrings, LexicalFailureGivesOneReviewRecordAndNothingElse) {
  const auto hits = find_triple_strings("x = '''\\d'''\ny = \"\"\"never closed\n\n");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].status, "review");
  EXPECT_EQ(hits[0].reason,
            "Tokenizer reported a possible unclosed string: EOF in multi-line string");
  EXPECT_EQ(hits[0].line, 2u);
  EXPECT_EQ(hits[0].col, 4u);
  EXPECT_EQ(hits[0].token_start, 0u);
  EXPECT_EQ(hits[0].index, 0u);
  EXPECT_EQ(hits[0].prefix, "");
}

TEST(FindTripleStrings, RecordsCarryByteOffsetsBesideCodePoints) {
  // The emoji is four bytes, é two, a mark (U+FEFF, here a name) three: one code point each.
  const auto hits =
      find_triple_strings("\xC3\xA9 = '\xF0\x9F\x98\x80'\n\xEF\xBB\xBF + u'''\\d'''\n");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].token_start, 12u);
  EXPECT_EQ(hits[0].index, 13u);
  EXPECT_EQ(hits[0].line, 2u);
  EXPECT_EQ(hits[0].col, 5u);
  EXPECT_EQ(hits[0].byte_start, 18u);
  EXPECT_EQ(hits[0].byte_index, 19u);
}

// Past the records it holds back, the finder checks the whole text before it gives any: a
// failure at the very end still gives only the failure record.
TEST(FindTripleStrings, StreamsManyRecordsButNeverBeforeAFailure) {
  // Each line "'''\d'''\n" is nine code points, so the last record, on line HELD_HITS + 10, starts
  // at (HELD_HITS + 9) * 9. Passing HELD_HITS sends the finder down its check-then-give path, and
  // the result must equal the list overload's.
  std::string text;
  for (std::size_t i = 0; i < HELD_HITS + 10; ++i) text += "'''\\d'''\n";
  std::vector<Hit> given;
  find_triple_strings(text, [&](Hit& hit, EscapeRepair&) { given.push_back(hit); });
  ASSERT_EQ(given.size(), HELD_HITS + 10);
  EXPECT_EQ(given.back().line, HELD_HITS + 10);
  EXPECT_EQ(given.back().index, (HELD_HITS + 9) * 9);
  EXPECT_EQ(given, find_triple_strings(text));

  // Records inside an f-string wait for it to close, so the limit can fall among them.
  std::string field = "f\"{";
  // All these literals stand in one field of one f-string, so none leaves the queue before the
  // f-string closes, and HELD_HITS is passed in the middle of that burst.
  for (std::size_t i = 0; i < HELD_HITS + 10; ++i) field += "'''\\d''',";
  field += "}\"\n";
  given.clear();
  find_triple_strings(field, [&](Hit& hit, EscapeRepair&) { given.push_back(hit); });
  ASSERT_EQ(given.size(), HELD_HITS + 10);
  EXPECT_EQ(given, find_triple_strings(field));

  given.clear();
  // The first walk refused records past HELD_HITS and went on only to tokenize. The throw comes
  // before any second walk, so on_hit sees the failure record alone.
  find_triple_strings(text + "'''never closed\n",
                      [&](Hit& hit, EscapeRepair&) { given.push_back(hit); });
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0].reason,
            "Tokenizer reported a possible unclosed string: EOF in multi-line string");
}

// A record's end is just after its closing quotes, in code points on their line.
TEST(FindTripleStrings, RecordsEndAfterTheirClosingQuotes) {
  using Place = std::pair<std::size_t, std::size_t>;
  const auto hits =
      find_triple_strings("\xEF\xBB\xBFx = '''\\d'''\n\xC3\xA9 = f'''a\n\\d{x}\n'''\n");
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(std::make_pair(hits[0].end_line, hits[0].end_col), Place(1, 13));
  EXPECT_EQ(std::make_pair(hits[1].end_line, hits[1].end_col), Place(4, 3));
  std::vector<Hit> every;
  find_triple_strings("s = 'a\\\n\\d' + \"\\w\"\n",
                      [&](Hit& hit, EscapeRepair&) { every.push_back(hit); },
                      {.all_strings = true});
  ASSERT_EQ(every.size(), 2u);
  EXPECT_EQ(std::make_pair(every[0].end_line, every[0].end_col), Place(2, 3));
  EXPECT_EQ(std::make_pair(every[1].end_line, every[1].end_col), Place(2, 10));
}

TEST(FindTripleStrings, IndentationFailureEscapes) {
  // The finder turns only a LexicalError into a review record. A dedent to column 2, which matches
  // no enclosing level, escapes as an IndentationError.
  EXPECT_THROW(find_triple_strings("if x:\n    a\n  b\n"), IndentationError);
}

}  // namespace
}  // namespace ostrivane
