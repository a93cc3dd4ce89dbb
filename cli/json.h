// JSON Lines output of scan rows.
#pragma once

#include <string>
#include <string_view>

#include "analysis/hit.h"

namespace ostrivane {

/// text as a JSON string literal, quotes included. Bytes that are not valid UTF-8 are
/// replaced by U+FFFD first, so the result is always valid JSON.
std::string json_string(std::string_view text);

/// A file name's bytes as a JSON string literal that loses nothing: bytes that are not valid
/// UTF-8 become lone surrogates \udc80-\udcff (Python's "surrogateescape" convention, so
/// os.fsencode(json.loads(text)) gives the bytes back); the rest as json_string writes it.
std::string json_name_string(std::string_view name);

/// One object with the keys file, rel (both a file name's bytes, see json_name_string), line
/// (from 1), col (from 0), column (from 1), end_line and end_column (from 1, just after the
/// closing quotes; 0 for a failure), status, reason, prefix, token_start, quote_index and index
/// (numbers as numbers), warns (true or false) and, with_quotes, quotes (the literal's opening
/// quotes), without a line end.
std::string hit_json(std::string_view file, std::string_view rel, const Hit& hit,
                     bool with_quotes = false);

}  // namespace ostrivane
