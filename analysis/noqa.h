// Suppression comments: a "# noqa" on the line of a literal's closing quotes, read from tokens.
#pragma once

#include <string_view>

#include "analysis/source_text.h"

namespace ostrivane {

/// The linters' code for an invalid escape sequence.
inline constexpr std::string_view NOQA_CODE = "W605";

/// True when a comment (a COMMENT token's text, from its '#') suppresses the invalid-escape
/// warning as the common linters read it: "# noqa" bare, or "# noqa: CODES" with W605 among the
/// codes; "noqa" in any case, spaces allowed after '#' and after ':', codes separated by commas
/// and/or spaces. Another '#' later in the comment may hold it. Never fails.
bool is_noqa_comment(SourceView comment);

}  // namespace ostrivane
