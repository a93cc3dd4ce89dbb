// The one place where bytes become code points and back.
#pragma once

#include <string>
#include <string_view>

#include "analysis/source_text.h"

namespace ostrivane {

struct DecodedText {
  SourceText text;
  bool valid = true;  // false when some byte sequence was not valid UTF-8
};

/// Decodes UTF-8; each maximal invalid subsequence becomes one U+FFFD (as Python's
/// errors="replace" does). Never fails.
DecodedText decode_utf8(std::string_view bytes);

/// Encodes code points as UTF-8. Surrogates and values past U+10FFFF cannot come from
/// decode_utf8; they are written as U+FFFD.
std::string encode_utf8(SourceView text);

/// UTF-8 bytes with every invalid sequence replaced by U+FFFD: a display form for names.
std::string sanitize_utf8(std::string_view bytes);

}  // namespace ostrivane
