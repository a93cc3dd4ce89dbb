// The character names that CPython 3.12's \N{...} escape accepts, generated from its
// unicodedata by tools/gen_unicode_names.py.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/source_text.h"

namespace ostrivane {

/// True when CPython 3.12 accepts name in a \N{name} escape: a character name or alias in any
/// case, or, written in upper case, a Hangul syllable or "CJK UNIFIED IDEOGRAPH-" with four or
/// five upper-case hexadecimal digits of such an ideograph. Never fails.
bool is_unicode_char_name(SourceView name);

struct CodeRange {
  char32_t first;
  char32_t last;
};

/// Sorted 64-bit FNV-1a hashes of the upper-cased names (CJK unified ideographs left out).
extern const std::uint64_t UNICODE_NAME_HASHES[];
extern const std::size_t UNICODE_NAME_HASH_COUNT;
/// The code points named "CJK UNIFIED IDEOGRAPH-" followed by their hexadecimal value.
extern const CodeRange CJK_UNIFIED_RANGES[];
extern const std::size_t CJK_UNIFIED_RANGE_COUNT;

}  // namespace ostrivane
