// Suppression comments: a "# noqa" on the line of a literal's closing quotes, read from tokens.
#pragma once

#include <vector>

#include "analysis/hit.h"
#include "analysis/source_text.h"

namespace ostrivane {

/// The linters' code for an invalid escape sequence.
inline constexpr std::string_view NOQA_CODE = "W605";

/// True when a comment (a COMMENT token's text, from its '#') suppresses the invalid-escape
/// warning as the common linters read it: "# noqa" bare, or "# noqa: CODES" with W605 among the
/// codes; "noqa" in any case, spaces allowed after '#' and after ':', codes separated by commas
/// and/or spaces. Another '#' later in the comment may hold it. Never fails.
bool is_noqa_comment(SourceView comment);

/// hits without the literals whose closing quotes stand on a line that ends in a comment for
/// which is_noqa_comment holds. A hit is matched to its literal by byte_start, through the
/// token stream of src (the text that find_triple_strings read); a record that matches no
/// literal, such as a lexical failure, is kept. Tokenizes src only when hits is not empty.
/// Never fails for a text that find_triple_strings read without an IndentationError.
std::vector<Hit> drop_noqa_hits(SourceView src, std::vector<Hit> hits);

}  // namespace ostrivane
