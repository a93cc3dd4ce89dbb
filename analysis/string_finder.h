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
/// failure of the tokenizer gives one "review" record; an IndentationError escapes.
std::vector<Hit> find_triple_strings(SourceView src);

/// find_triple_strings, handing each record to on_hit in source order instead of keeping them:
/// memory stays bounded by the text, not by the number of literals. A text that fails to
/// tokenize anywhere gives only the failure record: records are held back until the text has
/// tokenized to its end, and past HELD_HITS of them the text is tokenized once to check it
/// and again to give them. Throws what on_hit throws, and IndentationError.
void find_triple_strings(SourceView src, const std::function<void(Hit&)>& on_hit);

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
