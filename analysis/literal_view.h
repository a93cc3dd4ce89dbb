// Looking at one literal: where it lies in its text and where its backslash escapes are.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analysis/source_text.h"

namespace ostrivane {

/// One backslash sequence of a literal, [start, end) in bytes of its text; valid is false
/// when CPython 3.12 reports it.
struct EscapeMark {
  std::size_t start = 0;
  std::size_t end = 0;
  bool valid = false;
  bool operator==(const EscapeMark&) const = default;
};

/// Where a triple-quoted literal lies in its text, in byte offsets: [start, end) from its first
/// prefix letter to after its closing quotes, and its body as pieces [first, second) of the
/// text (one piece for a plain literal, the literal sections for an f-string).
struct LiteralPlace {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string prefix;
  std::vector<std::pair<std::size_t, std::size_t>> body_pieces;
};

/// The triple-quoted literal whose opening quotes stand at (line from 1, col from 0 in code
/// points, as a record gives them), as the tokenizer reads the text (a leading byte-order mark
/// left out of the analysis, as a scan does); nothing when no such literal is there or the
/// text cannot be tokenized up to it. Never fails.
std::optional<LiteralPlace> find_literal_at(SourceView src, std::size_t line, std::size_t col);

/// The backslash sequences of a literal's body as [start, end) byte ranges of the text, read
/// piece by piece by the rules of its kind (check_escapes); valid is false exactly for the
/// sequences CPython 3.12 reports (an invalid escape, an octal escape above \377, a
/// SyntaxError). Never fails.
std::vector<EscapeMark> literal_warning_marks(SourceView src, const LiteralPlace& place);

}  // namespace ostrivane
