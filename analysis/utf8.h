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

/// The length (1 to 4) of the valid UTF-8 sequence that starts at bytes[i], or 0 when the byte
/// there does not start one (a stray continuation byte, a bad lead, a cut or overlong sequence,
/// an encoded surrogate). i must be less than bytes.size().
std::size_t utf8_length_at(std::string_view bytes, std::size_t i);

/// The code point of the valid sequence of the given length at bytes[i] (see utf8_length_at).
char32_t utf8_code_point_at(std::string_view bytes, std::size_t i, std::size_t length);

/// UTF-8 bytes with every invalid sequence replaced by U+FFFD: a display form for names.
std::string sanitize_utf8(std::string_view bytes);

}  // namespace ostrivane
