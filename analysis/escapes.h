// Escape classification: does a triple-quoted literal need an r prefix, and can it be given one?
#pragma once

#include <string_view>

#include "analysis/source_text.h"

namespace ostrivane {

struct Verdict {
  std::string_view status;  // STATUS_SKIP, STATUS_FIXABLE or STATUS_REVIEW
  std::string_view reason;  // one of the fixed reason sentences
  bool operator==(const Verdict&) const = default;
};

/// Classifies a literal by its prefix letters as written and its body as written (escapes not
/// decoded). Never fails.
Verdict analyze_body(std::string_view prefix, SourceView body);

/// True when text ends with an odd number of backslashes (false for an empty text).
bool has_odd_trailing_backslashes(SourceView text);

/// True when a valid Python escape sequence starts anywhere in text: the same set as
/// VALID_ESCAPE_RE =
/// \\(\n|\\|'|"|[abfnrtv]|[0-7]{1,3}|x[0-9A-Fa-f]{2}|N\{[^}]*\}|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8})
/// applied as a search, tested directly rather than through a regex engine.
bool contains_valid_escape(SourceView text);

}  // namespace ostrivane
