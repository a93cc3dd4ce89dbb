// UTF-8 with replacement (as Python's errors="replace"): counting, validating, decoding.
#include "analysis/utf8.h"

#include <cstdint>
#include <cstring>

#include "analysis/byte_scan.h"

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

// The second-byte ranges shut out three cases. E0 needs A0 or more, which rules out overlong
// forms. ED stays below A0, which rules out surrogates. F4 stays below 90, which rules out values
// past U+10FFFF. C0, C1 and F5 to FF get length 0.
Lead lead_of(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  // E0 and ED must be tested before the E1–EF range that holds them, or they would get the wide
  // second-byte range.
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// One code point read from a byte that is not ASCII: the value (U+FFFD for a maximal invalid
// subsequence), whether it was valid, and the index after it.
struct Step {
  char32_t c;
  bool valid;
  std::size_t next;
};

Step decode_one(const unsigned char* p, std::size_t n, std::size_t i) {
  const Lead lead = lead_of(p[i]);
  if (lead.length == 0) return {REPLACEMENT, false, i + 1};
  // The mask keeps only the payload bits of the lead byte: 0x1F for a two-byte lead, 0x0F for
  // three and 0x07 for four.
  char32_t c = p[i] & (0xFF >> (lead.length + 1));
  std::size_t j = i + 1;
  for (int k = 1; k < lead.length; ++k, ++j) {
    const unsigned char low = k == 1 ? lead.low : 0x80;
    const unsigned char high = k == 1 ? lead.high : 0xBF;
    // On failure, next is the byte that broke the sequence, so that byte is read again as a new
    // start. E2 82 'x' gives one U+FFFD and then 'x'. ED A0 80 fails at A0 and gives three
    // replacements.
    if (j >= n || p[j] < low || p[j] > high) return {REPLACEMENT, false, j};
    c = (c << 6) | (p[j] & 0x3F);
  }
  return {c, true, j};
}

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

void append_code_point(std::string& out, char32_t c) {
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

DecodedText decode_utf8(std::string_view bytes) {
  DecodedText result;
  // The byte count bounds the code points, so out writes straight into the buffer and the size is
  // cut down at the end.
  result.text.resize(bytes.size());  // never more code points than bytes
  const unsigned char* p = bytes_of(bytes);
  const std::size_t n = bytes.size();
  char32_t* out = result.text.data();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t ascii_end = byte_scan::skip_ascii(p, i, n);
    while (i < ascii_end) *out++ = p[i++];
    if (i >= n) break;
    const Step step = decode_one(p, n, i);
    *out++ = step.c;
    result.valid &= step.valid;
    i = step.next;
  }
  result.text.resize(static_cast<std::size_t>(out - result.text.data()));
  return result;
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // Surrogates and values past U+10FFFF are replaced here, since append_code_point would write
    // them as they are.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = REPLACEMENT;
    append_code_point(out, c);
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  const unsigned char* p = bytes_of(bytes);
  const std::size_t n = bytes.size();
  // Each pass skips an ASCII run and checks one sequence after it. The first invalid sequence ends
  // the scan.
  for (std::size_t i = byte_scan::skip_ascii(p, 0, n); i < n; i = byte_scan::skip_ascii(p, i, n)) {
    const Step step = decode_one(p, n, i);
    if (!step.valid) return false;
    i = step.next;
  }
  return true;
}

std::size_t count_code_points(std::string_view bytes) {
  const unsigned char* p = bytes_of(bytes);
  const std::size_t n = bytes.size();
  std::size_t count = 0, i = 0;
  for (;;) {
    const std::size_t ascii_end = byte_scan::skip_ascii(p, i, n);
    count += ascii_end - i;
    if (ascii_end >= n) return count;
    // Only next is used. Each Step counts as one code point, as it gives one in decode_utf8, so
    // both functions agree on maximal invalid subsequences.
    i = decode_one(p, n, ascii_end).next;
    ++count;
  }
}

std::size_t byte_offset_of(std::string_view bytes, std::size_t code_points) {
  const unsigned char* p = bytes_of(bytes);
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (code_points > 0 && i < n) {
    const std::size_t ascii_end =
        byte_scan::skip_ascii(p, i, n < i + code_points ? n : i + code_points);
    code_points -= ascii_end - i;
    i = ascii_end;
    if (code_points == 0 || i >= n) break;
    if (p[i] < 0x80) continue;  // the ASCII run stopped at the count's limit
    i = decode_one(p, n, i).next;
    --code_points;
  }
  return i;
}

std::size_t utf8_length_at(std::string_view bytes, std::size_t i) {
  const unsigned char* p = bytes_of(bytes);
  // An ASCII byte is a one-byte sequence. Otherwise the length is that of a valid sequence, or 0
  // when decode_one reports it invalid.
  if (p[i] < 0x80) return 1;
  const Step step = decode_one(p, bytes.size(), i);
  return step.valid ? step.next - i : 0;
}

char32_t utf8_code_point_at(std::string_view bytes, std::size_t i, std::size_t length) {
  const auto b = static_cast<unsigned char>(bytes[i]);
  if (length == 1) return b;
  // No checking is done here: the bytes must be the valid sequence whose length utf8_length_at
  // gave.
  char32_t c = b & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
  return c;
}

std::string sanitize_utf8(std::string_view bytes) {
  // Valid input is copied without decoding. Only input with a bad sequence goes through
  // decode_utf8 and encode_utf8.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return encode_utf8(decode_utf8(bytes).text);
}

void CodePointCounter::advance(std::size_t byte) {
  // A byte offset behind the count starts everything again from offset 0.
  if (byte < byte_) {
    byte_ = index_ = line_start_ = line_start_index_ = 0;
  }
  index_ += count_code_points(text_.substr(byte_, byte - byte_));
  byte_ = byte;
}

CodePointPlace CodePointCounter::at(std::size_t byte, std::size_t line_start) {
  // For a new line or a step back, the count is first taken to the line start to learn its index;
  // col is then index_ minus that index. For a line at byte 10 (index 8) and ASCII byte 13, this
  // gives index 11 and col 3.
  if (byte < byte_ || line_start != line_start_) {
    // Another line: count up to its start first.
    advance(line_start);
    line_start_ = line_start;
    line_start_index_ = index_;
  }
  advance(byte);
  return {index_, index_ - line_start_index_};
}

}  // namespace ostrivane
