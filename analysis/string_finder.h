// Finds the triple-quoted literals of one source text through its token stream.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/hit.h"
#include "analysis/source_text.h"

namespace ostrivane {

/// The eight prefix letters r R u U b B f F.
bool is_prefix_char(char c);

struct StringStart {
  std::string prefix;
  SourceView quote;  // three ' or three "
  std::size_t quote_index = 0;
  std::size_t body_start = 0;
};

struct StringParts {
  std::string prefix;
  SourceView quote;
  std::size_t quote_index = 0;
  SourceView body;
};

/// Every triple-quoted literal that analyze_body does not skip, in source order. A lexical
/// failure of the tokenizer gives one "review" record with lexical_failure set; an
/// IndentationError escapes. An f-string is judged by its literal sections (analyze_sections);
/// a name made of t or T and at most one r or R right against a triple-quoted literal without
/// prefix is that literal's prefix (a Python 3.14 template string); a literal inside the
/// expression of a self-documenting replacement field ({expr=}) is "review" with
/// SELF_DOCUMENTING_REASON. Each record's warns tells whether CPython 3.12 reports an invalid
/// escape in the literal. A byte-order mark at the start is left out of the analysis, as
/// Python leaves it out (the tokenizer would read it as part of a name, so that
/// \uFEFFr"""...""" would look like a name and a literal without prefix); the positions still
/// count it (one character of three bytes on the first line).
std::vector<Hit> find_triple_strings(SourceView src);

inline constexpr std::string_view SELF_DOCUMENTING_REASON =
    "Part of a self-documenting f-string expression; adding r would change the printed text.";

/// One backslash sequence of a literal, [start, end) in bytes of its text; valid is false
/// when CPython 3.12 reports it (an invalid escape, an octal escape above \377, a SyntaxError).
struct EscapeMark {
  std::size_t start = 0;
  std::size_t end = 0;
  bool valid = false;
  bool operator==(const EscapeMark&) const = default;
};

/// How a reported literal's invalid escapes can be repaired by doubling their backslashes, and,
/// when details are asked for, where the literal lies and how each of its escapes reads.
struct EscapeRepair {
  std::vector<std::size_t> backslashes;  // byte offsets of the text, ascending, to be doubled
  std::string_view refusal;              // why a "review" literal that warns is left alone
  // With details only: [start, end) in bytes, from its first prefix letter to after its closing
  // quotes, and every backslash sequence of its sections (fields' text and format specs
  // included) in reading order.
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<EscapeMark> marks;
};

/// find_triple_strings, and in repairs (one entry per record) the escape repair of every
/// "review" literal that warns: its backslashes, or the reason it is left alone. Other records,
/// the lexical-failure record among them, get an empty entry.
std::vector<Hit> find_triple_strings(SourceView src, std::vector<EscapeRepair>& repairs);

/// A receiver of records, each with its escape repair.
using RecordSink = std::function<void(Hit&, EscapeRepair&)>;

/// find_triple_strings with repairs, handing each record and its escape repair to on_hit in
/// source order instead of keeping them: memory stays bounded by the text, not by the number
/// of literals. A text that fails to tokenize anywhere gives only the failure record: records
/// are held back until the text has tokenized to its end, and past HELD_HITS of them the text
/// is tokenized once to check it and again to give them. With noqa, the literals that
/// drop_noqa_hits would drop are left out, each settled as soon as the line of its closing
/// quotes has ended. With details, each record's EscapeRepair also tells where its literal lies
/// and marks its escapes (for a view of one literal; a scan does without). Throws what on_hit
/// throws, and IndentationError.
void find_triple_strings(SourceView src, const RecordSink& on_hit, bool noqa = false,
                         bool details = false);

/// The same without the escape repairs.
void find_triple_strings(SourceView src, const std::function<void(Hit&)>& on_hit,
                         bool noqa = false);

/// The number of records find_triple_strings holds back before it checks the whole text first.
inline constexpr std::size_t HELD_HITS = 4096;

/// The record for one literal, or nothing when it is to be skipped. token_start_pos is the
/// token's (line, col) in code points; the line table is make_line_offsets(src).
std::optional<Hit> make_hit(SourceView src, const std::vector<std::size_t>& line_offsets,
                            std::pair<std::size_t, std::size_t> token_start_pos,
                            std::string_view prefix, std::size_t quote_index, SourceView body,
                            bool fstring = false);

/// Prefix and triple quote of a STRING or FSTRING_START text; nothing when not triple-quoted.
std::optional<StringStart> split_string_start(SourceView token_text);

/// Prefix, quote and body of a complete triple-quoted STRING text; nothing otherwise.
std::optional<StringParts> split_string_token(SourceView token_text);

/// 0, then the index (in code points) just after each line feed.
std::vector<std::size_t> make_line_offsets(SourceView src);

/// Index of (line, col); a line of 0 or less counts as the first.
std::size_t absolute_index(const std::vector<std::size_t>& line_offsets, std::size_t line,
                           std::size_t col);

/// (line from 1, col from 0) of an index in code points.
std::pair<std::size_t, std::size_t> line_col_from_index(SourceView src, std::size_t index);

}  // namespace ostrivane
