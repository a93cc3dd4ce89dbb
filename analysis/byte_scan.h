// Fast scans over runs of bytes, sixteen at a time where SSE2 is available (the one place that
// chooses), a word or a byte at a time elsewhere. Each returns the index of the first byte at
// or after `i` that ends the run, or `end`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define OSTRIVANE_SSE2 1
#endif

namespace ostrivane::byte_scan {

#if defined(OSTRIVANE_SSE2)
inline __m128i load16(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline unsigned mask16(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
inline __m128i eq(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
// Bytes in [lo, hi], both ASCII; bytes from 0x80 up compare as negative and fall outside.
inline __m128i in_range(__m128i v, char lo, char hi) {
  return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(lo - 1))),
                       _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(hi + 1))));
}
inline unsigned first_bit(unsigned mask) { return static_cast<unsigned>(__builtin_ctz(mask)); }
#endif

/// A byte of an identifier in tokenize mode: an ASCII letter or digit, `_`, or any byte from
/// 0x80 up.
inline bool is_id_byte(unsigned char c) {
  return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_';
}

/// The end of a run of identifier bytes.
inline std::uint32_t skip_id_bytes(const unsigned char* text, std::uint32_t i, std::uint32_t end) {
#if defined(OSTRIVANE_SSE2)
  while (i + 16 <= end) {
    const __m128i v = load16(text + i);
    const __m128i id =
        _mm_or_si128(_mm_or_si128(in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z'),
                                  in_range(v, '0', '9')),
                     eq(v, '_'));
    const unsigned mask = mask16(id) | mask16(v);  // the sign bit marks bytes from 0x80 up
    if (mask != 0xFFFF) return i + first_bit(~mask);
    i += 16;
  }
#endif
  while (i < end && is_id_byte(text[i])) ++i;
  return i;
}

/// The end of a run of spaces.
inline std::uint32_t skip_spaces(const unsigned char* text, std::uint32_t i, std::uint32_t end) {
#if defined(OSTRIVANE_SSE2)
  while (i + 16 <= end) {
    const unsigned mask = mask16(eq(load16(text + i), ' '));
    if (mask != 0xFFFF) return i + first_bit(~mask);
    i += 16;
  }
#endif
  while (i < end && text[i] == ' ') ++i;
  return i;
}

/// The next line feed or NUL.
inline std::uint32_t find_line_end(const unsigned char* text, std::uint32_t i, std::uint32_t end) {
#if defined(OSTRIVANE_SSE2)
  while (i + 16 <= end) {
    const __m128i v = load16(text + i);
    const unsigned mask = mask16(_mm_or_si128(eq(v, '\n'), eq(v, '\0')));
    if (mask != 0) return i + first_bit(mask);
    i += 16;
  }
#endif
  while (i < end && text[i] != '\n' && text[i] != 0) ++i;
  return i;
}

/// The next quote, backslash, line feed or NUL in the body of a string.
inline std::uint32_t find_string_special(const unsigned char* text, std::uint32_t i,
                                         std::uint32_t end, char quote) {
#if defined(OSTRIVANE_SSE2)
  while (i + 16 <= end) {
    const __m128i v = load16(text + i);
    const unsigned mask = mask16(_mm_or_si128(_mm_or_si128(eq(v, quote), eq(v, '\\')),
                                              _mm_or_si128(eq(v, '\n'), eq(v, '\0'))));
    if (mask != 0) return i + first_bit(mask);
    i += 16;
  }
#endif
  while (i < end && text[i] != quote && text[i] != '\\' && text[i] != '\n' && text[i] != 0) ++i;
  return i;
}

/// The first byte that is not ASCII.
inline std::size_t skip_ascii(const unsigned char* p, std::size_t i, std::size_t end) {
#if defined(OSTRIVANE_SSE2)
  while (i + 16 <= end) {
    const unsigned mask = mask16(load16(p + i));
    if (mask != 0) return i + first_bit(mask);
    i += 16;
  }
#else
  while (i + 8 <= end) {
    std::uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    if ((word & 0x8080808080808080ULL) != 0) break;
    i += 8;
  }
#endif
  while (i < end && p[i] < 0x80) ++i;
  return i;
}

}  // namespace ostrivane::byte_scan
