// Second, slower ways to find what the string finder finds, for tests to compare it with.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/hit.h"
#include "analysis/literal_walk.h"
#include "analysis/source_text.h"

namespace ostrivane {

/// find_triple_strings, and in repairs (one entry per record) each record's escape repair.
std::vector<Hit> find_with_repairs(SourceView src, std::vector<EscapeRepair>& repairs,
                                   FindOptions options = {});

/// hits without the literals whose closing quotes stand on a line that ends in a comment for
/// which is_noqa_comment holds. A hit is matched to its literal by byte_start, through the
/// token stream of src (the text that find_triple_strings read); a record that matches no
/// literal, such as a lexical failure, is kept. Tokenizes src only when hits is not empty.
/// Never fails for a text that find_triple_strings read without an IndentationError.
std::vector<Hit> drop_noqa_hits(SourceView src, std::vector<Hit> hits);

/// The record for one literal, or nothing when it is to be skipped. token_start_pos is the
/// token's (line, col) in code points; the line table is make_line_offsets(src).
std::optional<Hit> make_hit(SourceView src, const std::vector<std::size_t>& line_offsets,
                            std::pair<std::size_t, std::size_t> token_start_pos,
                            std::string_view prefix, std::size_t quote_index, SourceView body,
                            bool fstring = false);

/// 0, then the index (in code points) just after each line feed.
std::vector<std::size_t> make_line_offsets(SourceView src);

/// Index of (line, col); a line of 0 or less counts as the first.
std::size_t absolute_index(const std::vector<std::size_t>& line_offsets, std::size_t line,
                           std::size_t col);

/// (line from 1, col from 0) of an index in code points.
std::pair<std::size_t, std::size_t> line_col_from_index(SourceView src, std::size_t index);

}  // namespace ostrivane
