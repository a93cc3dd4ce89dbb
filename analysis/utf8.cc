// UTF-8 decoding with replacement (as Python's errors="replace") and encoding.
#include "analysis/utf8.h"

#include <cstdint>
#include <cstring>

namespace ostrivane {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// Length of the sequence that a lead byte announces, and the range its second byte must lie
// in; a length of 0 marks a byte that cannot start a sequence.
struct Lead {
  int length;
  unsigned char low;
  unsigned char high;
};

Lead lead_of(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

bool all_ascii(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080ULL) == 0;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

DecodedText decode_utf8(std::string_view bytes) {
  DecodedText result;
  result.text.resize(bytes.size());  // never more code points than bytes
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  char32_t* out = result.text.data();
  std::size_t i = 0;
  while (i < n) {
    while (i + 8 <= n && all_ascii(p + i)) {
      for (int k = 0; k < 8; ++k) *out++ = p[i + k];
      i += 8;
    }
    if (i >= n) break;
    const unsigned char b = p[i];
    if (b < 0x80) {
      *out++ = b;
      ++i;
      continue;
    }
    const Lead lead = lead_of(b);
    if (lead.length == 0) {
      *out++ = REPLACEMENT;
      result.valid = false;
      ++i;
      continue;
    }
    char32_t c = b & (0xFF >> (lead.length + 1));
    std::size_t j = i + 1;
    bool complete = true;
    for (int k = 1; k < lead.length; ++k, ++j) {
      const unsigned char low = k == 1 ? lead.low : 0x80;
      const unsigned char high = k == 1 ? lead.high : 0xBF;
      if (j >= n || p[j] < low || p[j] > high) {
        complete = false;
        break;
      }
      c = (c << 6) | (p[j] & 0x3F);
    }
    if (complete) {
      *out++ = c;
    } else {
      *out++ = REPLACEMENT;  // the maximal invalid subpart [i, j) becomes one character
      result.valid = false;
    }
    i = j;
  }
  result.text.resize(static_cast<std::size_t>(out - result.text.data()));
  return result;
}

std::string encode_utf8(SourceView text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = REPLACEMENT;
    append_utf8(out, c);
  }
  return out;
}

std::size_t utf8_length_at(std::string_view bytes, std::size_t i) {
  const auto b = static_cast<unsigned char>(bytes[i]);
  if (b < 0x80) return 1;
  const Lead lead = lead_of(b);
  if (lead.length == 0 || i + static_cast<std::size_t>(lead.length) > bytes.size()) return 0;
  for (int k = 1; k < lead.length; ++k) {
    const auto c = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
    if (c < (k == 1 ? lead.low : 0x80) || c > (k == 1 ? lead.high : 0xBF)) return 0;
  }
  return static_cast<std::size_t>(lead.length);
}

char32_t utf8_code_point_at(std::string_view bytes, std::size_t i, std::size_t length) {
  const auto b = static_cast<unsigned char>(bytes[i]);
  if (length == 1) return b;
  char32_t c = b & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
  return c;
}

std::string sanitize_utf8(std::string_view bytes) {
  const DecodedText decoded = decode_utf8(bytes);
  if (decoded.valid) return std::string(bytes);
  return encode_utf8(decoded.text);
}

}  // namespace ostrivane
