// The parts of a string token's text: its prefix letters, its quotes and its body.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "analysis/source_text.h"

namespace ostrivane {

/// The eight prefix letters r R u U b B f F.
bool is_prefix_char(char c);

/// The prefix letters at the start of a STRING or FSTRING_START text.
SourceView string_prefix(SourceView token_text);

/// Whether a prefix holds the letter, in either case (lower is given in lower case).
bool has_prefix_letter(std::string_view prefix, char lower);

/// A Python 3.14 template-string prefix as a 3.12 tokenizer gives it, a NAME: one t or T and
/// at most one r or R, in either order.
bool is_template_prefix(SourceView name);

struct StringStart {
  std::string prefix;
  SourceView quote;  // one or three ' or "
  std::size_t quote_index = 0;
  std::size_t body_start = 0;
};

struct StringParts {
  std::string prefix;
  SourceView quote;
  std::size_t quote_index = 0;
  SourceView body;
};

/// Prefix and opening quotes of a STRING or FSTRING_START text; nothing when no quote follows
/// the prefix letters.
std::optional<StringStart> split_string_start(SourceView token_text);

/// Prefix, quotes and body of a complete STRING text; nothing otherwise.
std::optional<StringParts> split_string_token(SourceView token_text);

/// The quotes as a constant text that outlives any source: ''', """, ' or ".
std::string_view quotes_named(SourceView quote);

}  // namespace ostrivane
