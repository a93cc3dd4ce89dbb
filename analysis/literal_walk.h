// The walk over one text's token stream that judges its triple-quoted literals.
#pragma once

#include <string_view>

#include "analysis/record_queue.h"
#include "analysis/source_text.h"

namespace ostrivane {

/// What a finder run gives besides the records themselves.
struct FindOptions {
  /// Leave out the literals whose closing quotes stand on a line that ends in a comment for
  /// which is_noqa_comment holds.
  bool noqa = false;
  /// Give each record's place and escape marks (EscapeRepair's start, end and marks).
  bool details = false;
  /// Judge every string literal, single-quoted ones and those inside replacement fields
  /// included; otherwise only triple-quoted ones outside a triple-quoted f-string.
  bool all_strings = false;
};

inline constexpr std::string_view SELF_DOCUMENTING_REASON =
    "Part of a self-documenting f-string expression; adding r would change the printed text.";

/// Hands each record that find_triple_strings describes to take, in source order, as soon as
/// nothing can change it; a text without a byte-order mark. Once take refuses a record, the
/// rest of the text is only tokenized, to check it. Throws LexicalError and IndentationError as
/// the tokenizer does, and what take throws.
void walk_literals(SourceView src, FindOptions options, const RecordTake& take);

}  // namespace ostrivane
