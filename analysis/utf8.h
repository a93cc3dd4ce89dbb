// The one place where UTF-8 bytes are read as code points: counting, validating, decoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrivane {

struct DecodedText {
  std::u32string text;
  bool valid = true;  // false when some byte sequence was not valid UTF-8
};

/// Decodes UTF-8; each maximal invalid subsequence becomes one U+FFFD (as Python's
/// errors="replace" does). Never fails.
DecodedText decode_utf8(std::string_view bytes);

/// Encodes code points as UTF-8. Surrogates and values past U+10FFFF cannot come from
/// decode_utf8; they are written as U+FFFD.
std::string encode_utf8(std::u32string_view text);

/// True when the bytes are valid UTF-8 throughout. Never fails.
bool is_valid_utf8(std::string_view bytes);

/// The number of code points decode_utf8 gives for the bytes (each maximal invalid
/// subsequence counts one), without decoding them: ASCII is counted many bytes at a time.
/// The bytes must start at a sequence boundary. Never fails.
std::size_t count_code_points(std::string_view bytes);

/// The byte offset after the first `code_points` code points of the bytes (as
/// count_code_points counts them), or the size of the bytes when they hold fewer. Never fails.
std::size_t byte_offset_of(std::string_view bytes, std::size_t code_points);

/// The length (1 to 4) of the valid UTF-8 sequence that starts at bytes[i], or 0 when the byte
/// there does not start one (a stray continuation byte, a bad lead, a cut or overlong sequence,
/// an encoded surrogate). i must be less than bytes.size().
std::size_t utf8_length_at(std::string_view bytes, std::size_t i);

/// The code point of the valid sequence of the given length at bytes[i] (see utf8_length_at).
char32_t utf8_code_point_at(std::string_view bytes, std::size_t i, std::size_t length);

/// Appends the UTF-8 form of c (at most 0x10FFFF) to out, as it is: a surrogate gets the
/// three-byte form that WTF-8 gives it, where encode_utf8 writes U+FFFD.
void append_code_point(std::string& out, char32_t c);

/// UTF-8 bytes with every invalid sequence replaced by U+FFFD: a display form for names.
std::string sanitize_utf8(std::string_view bytes);

/// Where a byte offset of a text lies in code points.
struct CodePointPlace {
  std::size_t index;  // from the start of the text
  std::size_t col;    // from the start of its line
};

/// Turns byte offsets of one text into code-point indices and columns, counting forward from
/// the offset it was last asked about, so that offsets asked in increasing order cost one pass
/// over the text in all. An offset before the last one starts the count again from the start.
/// Offsets must lie at sequence boundaries (any ASCII byte, or the first byte after one).
class CodePointCounter {
 public:
  explicit CodePointCounter(std::string_view text) : text_(text) {}
  /// The place of byte offset `byte` on the line that starts at byte offset `line_start`.
  CodePointPlace at(std::size_t byte, std::size_t line_start);

 private:
  void advance(std::size_t byte);
  std::string_view text_;
  std::size_t byte_ = 0;              // the offset counted up to
  std::size_t index_ = 0;             // its index in code points
  std::size_t line_start_ = 0;        // the line start last asked about, at or before byte_
  std::size_t line_start_index_ = 0;  // its index in code points
};

}  // namespace ostrivane
