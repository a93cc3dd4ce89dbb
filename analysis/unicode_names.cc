// Looking up a \N{...} name as CPython 3.12 does.
#include "analysis/unicode_names.h"

#include <algorithm>
#include <string>

namespace ostrivane {
namespace {

constexpr std::size_t NAME_MAX_LENGTH = 256;  // CPython gives up on longer names

// Folds each byte into the hash by xor and then multiply, wrapping modulo 2^64; the result is only
// ever compared against the sorted table of name hashes.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 0xCBF29CE484222325u;
  for (const char c : text) {
    h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  }
  return h;
}

bool is_cjk_unified(std::string_view hex) {
  if (hex.size() != 4 && hex.size() != 5) return false;
  char32_t value = 0;
  // Reads the suffix as base 16, so "4E00" gives 0x4E00; a lowercase or non-hex character fails.
  for (const char c : hex) {
    if (c >= '0' && c <= '9') {
      value = value * 16 + static_cast<char32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      value = value * 16 + static_cast<char32_t>(c - 'A' + 10);
    } else {
      return false;
    }
  }
  return std::any_of(CJK_UNIFIED_RANGES, CJK_UNIFIED_RANGES + CJK_UNIFIED_RANGE_COUNT,
                     [value](const CodeRange& r) { return r.first <= value && value <= r.last; });
}

}  // namespace

bool is_unicode_char_name(SourceView name) {
  // Empty names and names longer than the limit fail at once.
  if (name.empty() || name.size() > NAME_MAX_LENGTH) return false;
  std::string upper;
  // was_upper turns false at the first lowercase letter; the copy is uppercased either way, so the
  // table lookup ignores case.
  bool was_upper = true;
  for (char a : name) {
    if (static_cast<unsigned char>(a) >= 0x80) return false;
    if (a >= 'a' && a <= 'z') {
      a = static_cast<char>(a - 'a' + 'A');
      was_upper = false;
    }
    upper.push_back(a);
  }
  // These two families are computed, not looked up, and CPython matches them case-sensitively.
  constexpr std::string_view CJK = "CJK UNIFIED IDEOGRAPH-";
  if (upper.starts_with(CJK)) {
    return was_upper && is_cjk_unified(std::string_view(upper).substr(CJK.size()));
  }
  // A Hangul name with any lowercase letter fails; an all-uppercase one goes on to the hash
  // lookup.
  if (upper.starts_with("HANGUL SYLLABLE ") && !was_upper) return false;
  // binary_search needs the table sorted ascending; a name is known when its hash is found in it.
  return std::binary_search(UNICODE_NAME_HASHES, UNICODE_NAME_HASHES + UNICODE_NAME_HASH_COUNT,
                            fnv1a(upper));
}

}  // namespace ostrivane
