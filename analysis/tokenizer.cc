// The Python 3.12 tokenizer: CPython's tokenize rules (Parser/tokenizer.c in tokenize mode)
// over a whole text held in memory, with an explicit stack of f-string modes.
#include "analysis/tokenizer.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrivane {
namespace {

// What at() gives past the end of the text.
constexpr char32_t EOF_CHAR = 0xFFFFFFFFu;
constexpr std::uint32_t TAB_SIZE = 8;

// What a character starts in plain code. Every code point from U+0080 up may be part of an
// identifier in tokenize mode.
enum CharClass : std::uint8_t {
  C_OTHER,    // an operator or other printable ASCII character: an OP token
  C_CONTROL,  // a non-printable ASCII character: an error
  C_NAME,     // a letter that cannot start a string prefix, or `_`
  C_PREFIX,   // b B f F r R u U: an identifier or a string prefix
  C_DIGIT,
  C_SPACE,  // space, tab, form feed
  C_NEWLINE,
  C_HASH,
  C_QUOTE,
  C_DOT,
  C_BACKSLASH,
  C_OPEN,   // ( [ {
  C_CLOSE,  // ) ] }
};

struct CharTable {
  std::uint8_t cls[128] = {};
  constexpr CharTable() {
    for (int c = 0; c < 0x20; ++c) cls[c] = C_CONTROL;
    cls[0x7F] = C_CONTROL;
    for (int c = 'a'; c <= 'z'; ++c) cls[c] = C_NAME;
    for (int c = 'A'; c <= 'Z'; ++c) cls[c] = C_NAME;
    for (char c : {'b', 'B', 'f', 'F', 'r', 'R', 'u', 'U'}) cls[static_cast<int>(c)] = C_PREFIX;
    cls[static_cast<int>('_')] = C_NAME;
    for (int c = '0'; c <= '9'; ++c) cls[c] = C_DIGIT;
    for (char c : {' ', '\t', '\f'}) cls[static_cast<int>(c)] = C_SPACE;
    cls[static_cast<int>('\n')] = C_NEWLINE;
    cls[static_cast<int>('#')] = C_HASH;
    cls[static_cast<int>('"')] = C_QUOTE;
    cls[static_cast<int>('\'')] = C_QUOTE;
    cls[static_cast<int>('.')] = C_DOT;
    cls[static_cast<int>('\\')] = C_BACKSLASH;
    for (char c : {'(', '[', '{'}) cls[static_cast<int>(c)] = C_OPEN;
    for (char c : {')', ']', '}'}) cls[static_cast<int>(c)] = C_CLOSE;
  }
};
constexpr CharTable CHARS;

inline bool is_id_char(char32_t c) {
  return c < 0x80 ? (CHARS.cls[c] >= C_NAME && CHARS.cls[c] <= C_DIGIT) : c != EOF_CHAR;
}
inline bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_hex_digit(char32_t c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Fast scans over runs of characters, four at a time where SSE2 is available. Each returns
// the index of the first character at or after `i` that ends the run, or `end`.
#if defined(__SSE2__)
inline __m128i load4(const char32_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline int mask4(__m128i v) { return _mm_movemask_ps(_mm_castsi128_ps(v)); }
inline __m128i in_range(__m128i c, int lo, int hi) {
  return _mm_and_si128(_mm_cmpgt_epi32(c, _mm_set1_epi32(lo - 1)),
                       _mm_cmplt_epi32(c, _mm_set1_epi32(hi + 1)));
}

inline int id_mask4(const char32_t* p) {
  const __m128i c = load4(p);
  return mask4(
      _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(c, _mm_set1_epi32(0x7F)),
                                in_range(_mm_or_si128(c, _mm_set1_epi32(0x20)), 'a', 'z')),
                   _mm_or_si128(in_range(c, '0', '9'), _mm_cmpeq_epi32(c, _mm_set1_epi32('_')))));
}
#endif

inline std::uint32_t skip_id_chars(const char32_t* text, std::uint32_t i, std::uint32_t end) {
#if defined(__SSE2__)
  // Eight at a time: most names end within the first eight characters.
  while (i + 8 <= end) {
    const int mask = id_mask4(text + i) | (id_mask4(text + i + 4) << 4);
    if (mask != 0xFF) return i + static_cast<std::uint32_t>(__builtin_ctz(~mask));
    i += 8;
  }
  if (i + 4 <= end) {
    const int mask = id_mask4(text + i);
    if (mask != 0xF) return i + static_cast<std::uint32_t>(__builtin_ctz(~mask));
    i += 4;
  }
#endif
  while (i < end && is_id_char(text[i])) ++i;
  return i;
}

inline std::uint32_t skip_spaces(const char32_t* text, std::uint32_t i, std::uint32_t end) {
#if defined(__SSE2__)
  while (i + 4 <= end) {
    const int mask = mask4(_mm_cmpeq_epi32(load4(text + i), _mm_set1_epi32(' ')));
    if (mask != 0xF) return i + static_cast<std::uint32_t>(__builtin_ctz(~mask));
    i += 4;
  }
#endif
  while (i < end && text[i] == U' ') ++i;
  return i;
}

// The next line feed or NUL.
inline std::uint32_t find_line_end(const char32_t* text, std::uint32_t i, std::uint32_t end) {
#if defined(__SSE2__)
  while (i + 4 <= end) {
    const __m128i c = load4(text + i);
    const int mask = mask4(_mm_or_si128(_mm_cmpeq_epi32(c, _mm_set1_epi32('\n')),
                                        _mm_cmpeq_epi32(c, _mm_setzero_si128())));
    if (mask != 0) return i + static_cast<std::uint32_t>(__builtin_ctz(mask));
    i += 4;
  }
#endif
  while (i < end && text[i] != U'\n' && text[i] != 0) ++i;
  return i;
}

// The next quote, backslash, line feed or NUL in the body of a string.
inline std::uint32_t find_string_special(const char32_t* text, std::uint32_t i, std::uint32_t end,
                                         char32_t quote) {
#if defined(__SSE2__)
  const __m128i q = _mm_set1_epi32(static_cast<int>(quote));
  while (i + 4 <= end) {
    const __m128i c = load4(text + i);
    const int mask = mask4(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(c, q), _mm_cmpeq_epi32(c, _mm_set1_epi32('\\'))),
                     _mm_or_si128(_mm_cmpeq_epi32(c, _mm_set1_epi32('\n')),
                                  _mm_cmpeq_epi32(c, _mm_setzero_si128()))));
    if (mask != 0) return i + static_cast<std::uint32_t>(__builtin_ctz(mask));
    i += 4;
  }
#endif
  while (i < end && text[i] != quote && text[i] != U'\\' && text[i] != U'\n' && text[i] != 0) {
    ++i;
  }
  return i;
}

// Two-character operators: the second characters each first character takes, as bits.
struct TwoCharOps {
  std::uint8_t first[128] = {};
  std::uint8_t second[128] = {};
  constexpr TwoCharOps() {
    second[static_cast<int>('=')] = 1;
    second[static_cast<int>('*')] = 2;
    second[static_cast<int>('>')] = 4;
    second[static_cast<int>('/')] = 8;
    second[static_cast<int>('<')] = 16;
    for (char c : std::string_view("!%&+:=@^|")) first[static_cast<int>(c)] = 1;  // x=
    first[static_cast<int>('*')] = 1 | 2;                                         // *= **
    first[static_cast<int>('-')] = 1 | 4;                                         // -= ->
    first[static_cast<int>('/')] = 1 | 8;                                         // /= //
    first[static_cast<int>('<')] = 1 | 4 | 16;                                    // <= <> <<
    first[static_cast<int>('>')] = 1 | 4;                                         // >= >>
  }
};
constexpr TwoCharOps TWO_CHAR_OPS;

inline bool is_two_char_op(char32_t a, char32_t b) {
  return a < 128 && b < 128 && (TWO_CHAR_OPS.first[a] & TWO_CHAR_OPS.second[b]) != 0;
}

bool is_three_char_op(char32_t a, char32_t b, char32_t c) {
  if (c == '=') return a == b && (a == '*' || a == '/' || a == '<' || a == '>');
  return a == '.' && b == '.' && c == '.';
}

std::string hex4(char32_t c) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(c >> shift) & 0xF];
  return out;
}

}  // namespace

TextPosition token_end(SourceView src, const Token& token) {
  switch (token.kind) {
    case TokenKind::NEWLINE:
    case TokenKind::NL:
      return {token.line, token.col + 1};
    case TokenKind::DEDENT:
    case TokenKind::ENDMARKER:
      return {token.line, token.col};
    default:
      break;
  }
  TextPosition end{token.line, token.col};
  for (std::uint32_t i = token.start; i < token.end; ++i) {
    if (src[i] == U'\n') {
      ++end.line;
      end.col = 0;
    } else {
      ++end.col;
    }
  }
  return end;
}

Tokenizer::Tokenizer(SourceView src)
    : text_(src.data()), size_(static_cast<std::uint32_t>(src.size())) {
  if (src.size() >= std::numeric_limits<std::uint32_t>::max() - 2) {
    throw std::length_error("source text too large to tokenize");
  }
  implicit_newline_ = size_ > 0 && text_[size_ - 1] != U'\n';
  indents_[0] = 0;
  alt_indents_[0] = 0;
}

char32_t Tokenizer::beyond(std::uint32_t i) const {
  return i == size_ && implicit_newline_ ? U'\n' : EOF_CHAR;
}

// CPython refuses a line holding a NUL as soon as it reads that line, before it looks at any
// character of it. Every character is looked at in order, and every scan stops at a NUL, so
// the first NUL is met before anything after it; a failure found earlier on the NUL's line
// gives way to it here.
void Tokenizer::nul_error(std::uint32_t index) const {
  throw LexicalError("source code cannot contain null bytes", line_, index - line_start_);
}

// Called while a failure is being handled: the failure stands unless the line being read
// holds a NUL, which CPython would have refused first.
void Tokenizer::end_with_failure() {
  done_ = true;
  for (std::uint32_t i = line_start_; i < size_ && text_[i] != U'\n'; ++i) {
    if (text_[i] == 0) nul_error(i);
  }
  throw;
}

void Tokenizer::fail(const char* message, std::uint32_t index) const {
  throw LexicalError(message, line_, index - line_start_);
}

void Tokenizer::emit(Token& out, TokenKind kind, std::uint32_t start, std::uint32_t end) {
  emit_at(out, kind, start, end, line_, start - line_start_);
}

void Tokenizer::emit_at(Token& out, TokenKind kind, std::uint32_t start, std::uint32_t end,
                        std::uint32_t line, std::uint32_t col) {
  out = Token{kind, start, end, line, col};
}

// A backslash before a line feed joins two lines. Returns the index after the line feed.
std::uint32_t Tokenizer::skip_continuation(std::uint32_t backslash) {
  const std::uint32_t line = line_, col = col_of(backslash);
  if (at(backslash + 1) != U'\n') {
    throw LexicalError("unexpected character after line continuation character", line, col);
  }
  new_line(backslash + 1);
  if (at(backslash + 2) == EOF_CHAR) {
    throw LexicalError("unexpected EOF in multi-line statement", line, col);
  }
  return backslash + 2;
}

// Measures the indentation of a new line and queues INDENT or DEDENT tokens, as CPython does
// for lines outside brackets that hold more than white space and a comment.
void Tokenizer::read_indentation() {
  std::uint32_t col = 0, alt_col = 0, cont_col = 0;
  char32_t c;
  for (;;) {
    const std::uint32_t spaces = skip_spaces(text_, pos_, size_) - pos_;
    col += spaces;
    alt_col += spaces;
    pos_ += spaces;
    c = at(pos_);
    if (c == U' ') {
      ++col;
      ++alt_col;
      ++pos_;
    } else if (c == U'\t') {
      col = (col / TAB_SIZE + 1) * TAB_SIZE;
      ++alt_col;
      ++pos_;
    } else if (c == U'\f') {
      col = alt_col = 0;
      ++pos_;
    } else if (c == U'\\') {
      // The white space before the first backslash fixes the indentation.
      cont_col = cont_col ? cont_col : col;
      pos_ = skip_continuation(pos_);
    } else {
      break;
    }
  }
  blank_line_ = c == U'#' || c == U'\n';
  at_eof_ = c == EOF_CHAR;
  if (blank_line_ || level_ != 0) return;
  if (cont_col) {
    col = cont_col;
    alt_col = cont_col;
  }
  const char* const tab_message = "inconsistent use of tabs and spaces in indentation";
  if (col == indents_[indent_]) {
    if (alt_col != alt_indents_[indent_]) throw IndentationError(tab_message, line_, true);
  } else if (col > indents_[indent_]) {
    if (indent_ + 1 >= MAX_INDENT_LEVELS) {
      throw IndentationError("too many levels of indentation", line_, false);
    }
    if (alt_col <= alt_indents_[indent_]) throw IndentationError(tab_message, line_, true);
    ++pending_indents_;
    ++indent_;
    indents_[indent_] = col;
    alt_indents_[indent_] = alt_col;
  } else {
    while (indent_ > 0 && col < indents_[indent_]) {
      --pending_indents_;
      --indent_;
    }
    if (col != indents_[indent_]) {
      throw IndentationError("unindent does not match any outer indentation level", line_, false);
    }
    if (alt_col != alt_indents_[indent_]) throw IndentationError(tab_message, line_, true);
  }
}

bool Tokenizer::normal_token(Token& out) {
  if (at_line_start_ || pending_indents_ != 0) [[unlikely]] {
    if (line_start_token(out)) return true;
  }
  for (;;) {
    std::uint32_t start = pos_;
    char32_t c = at(start);
    while (c == U' ' || c == U'\t' || c == U'\f') c = at(++start);
    pos_ = start;
    const CharClass cls = c < 0x80 ? static_cast<CharClass>(CHARS.cls[c]) : C_NAME;
    if (cls == C_NAME && c != EOF_CHAR) {
      // Most tokens are names.
      const std::uint32_t end = skip_id_chars(text_, start + 1, size_);
      emit(out, TokenKind::NAME, start, end);
      pos_ = end;
      return true;
    }
    if (cls == C_OTHER && fstring_depth_ == 0) {
      // An operator outside f-strings.
      const char32_t c2 = at(start + 1);
      std::uint32_t len = 1;
      if (is_two_char_op(c, c2)) len = is_three_char_op(c, c2, at(start + 2)) ? 3 : 2;
      emit(out, TokenKind::OP, start, start + len);
      pos_ = start + len;
      return true;
    }
    if (cls == C_NEWLINE) {
      at_line_start_ = true;
      pos_ = start + 1;
      // The implicit line feed after a last line without one lies past the text.
      emit(out, blank_line_ || level_ > 0 || comment_newline_ ? TokenKind::NL : TokenKind::NEWLINE,
           start, start < size_ ? start + 1 : size_);
      blank_line_ = comment_newline_ = false;
      new_line(start);
      return true;
    }
    if (cls == C_OPEN || cls == C_CLOSE || cls == C_OTHER) {
      bracket_or_operator(out, start, c, cls);
      return true;
    }
    if (cls != C_BACKSLASH) return other_token(out, start, c, cls);
    pos_ = skip_continuation(start);
  }
}

bool Tokenizer::line_start_token(Token& out) {
  if (at_line_start_) {
    at_line_start_ = false;
    read_indentation();
  }
  if (pending_indents_ < 0) {
    ++pending_indents_;
    if (at_eof_) {
      emit_at(out, TokenKind::DEDENT, size_, size_, line_, 0);
    } else {
      emit(out, TokenKind::DEDENT, pos_, pos_);
    }
    return true;
  }
  if (pending_indents_ > 0) {
    --pending_indents_;
    emit_at(out, TokenKind::INDENT, line_start_, pos_, line_, 0);
    return true;
  }
  return false;
}

void Tokenizer::bracket_or_operator(Token& out, std::uint32_t start, char32_t c, std::uint8_t cls) {
  FString* field = fstring_depth_ > 0 ? &fstrings_[fstring_depth_ - 1] : nullptr;
  if (field && field->expr_depth >= 0 && (c == U':' || c == U'!' || c == U'{' || c == U'}')) {
    const int cursor = field->bracket_depth - (c != U'{');
    if (cursor == 0) field->expr_ended = c != U'{';
    if (c == U':' && cursor == field->expr_depth) {
      // The format spec of the field starts.
      field->in_field = false;
      emit(out, TokenKind::OP, start, start + 1);
      pos_ = start + 1;
      return;
    }
  }
  std::uint32_t len = 1;
  if (cls == C_OTHER) {
    const char32_t c2 = at(start + 1);
    if (is_two_char_op(c, c2)) len = is_three_char_op(c, c2, at(start + 2)) ? 3 : 2;
  } else if (cls == C_OPEN) {
    if (level_ >= MAX_OPEN_BRACKETS) fail("too many nested parentheses", start);
    brackets_[level_++] = {line_, col_of(start)};
    if (field) ++field->bracket_depth;
  } else {
    if (field && field->bracket_depth == 0 && c == U'}') {
      fail("f-string: single '}' is not allowed", start);
    }
    if (level_ > 0) --level_;
    if (field) {
      --field->bracket_depth;
      if (c == U'}' && field->bracket_depth == field->expr_depth) {
        // The replacement field ends: back to literal text.
        --field->expr_depth;
        field->in_field = false;
      }
    }
  }
  emit(out, TokenKind::OP, start, start + len);
  pos_ = start + len;
}

bool Tokenizer::other_token(Token& out, std::uint32_t start, char32_t c, std::uint8_t cls) {
  if (c == EOF_CHAR) {
    if (level_ > 0) {
      const Place& open = brackets_[level_ - 1];
      throw LexicalError("unexpected EOF in multi-line statement", open.line, open.col);
    }
    emit_at(out, TokenKind::ENDMARKER, size_, size_, line_, 0);
    done_ = true;
    return true;
  }
  switch (cls) {
    case C_PREFIX: {
      // The prefix letters of a string or f-string, in the combinations CPython accepts.
      bool saw_b = false, saw_r = false, saw_u = false, saw_f = false;
      std::uint32_t i = start;
      for (;;) {
        if (!(saw_b || saw_u || saw_f) && (c == U'b' || c == U'B')) {
          saw_b = true;
        } else if (!(saw_b || saw_u || saw_r || saw_f) && (c == U'u' || c == U'U')) {
          saw_u = true;
        } else if (!(saw_r || saw_u) && (c == U'r' || c == U'R')) {
          saw_r = true;
        } else if (!(saw_f || saw_b || saw_u) && (c == U'f' || c == U'F')) {
          saw_f = true;
        } else {
          break;
        }
        c = at(++i);
        if (c == U'"' || c == U'\'') {
          if (saw_f) {
            fstring_start(out, i);
          } else {
            string_token(out, i);
          }
          return true;
        }
      }
      i = skip_id_chars(text_, i, size_);
      emit(out, TokenKind::NAME, start, i);
      pos_ = i;
      return true;
    }

    case C_HASH: {
      const std::uint32_t end = find_line_end(text_, start + 1, size_);
      if (end < size_ && text_[end] == 0) nul_error(end);
      emit(out, TokenKind::COMMENT, start, end);
      comment_newline_ = blank_line_;
      blank_line_ = false;
      pos_ = end;
      return true;
    }

    case C_DIGIT:
      number_token(out, start, c);
      return true;

    case C_QUOTE:
      string_token(out, start);
      return true;

    case C_DOT: {
      const char32_t c2 = at(start + 1);
      if (is_digit(c2)) {
        number_token(out, start, c);
        return true;
      }
      const std::uint32_t len = c2 == U'.' && at(start + 2) == U'.' ? 3 : 1;
      emit(out, TokenKind::OP, start, start + len);
      pos_ = start + len;
      return true;
    }

    default: {
      if (c == 0) nul_error(start);
      const std::string message = "invalid non-printable character U+" + hex4(c);
      throw LexicalError(message, line_, col_of(start));
    }
  }
}

void Tokenizer::number_token(Token& out, std::uint32_t start, char32_t first) {
  // As CPython: `c` is the character last read and `i` the index after it; an error names
  // the character last read.
  std::uint32_t i = start + 1;
  char32_t c = first;
  auto next = [&] { return at(i++); };
  auto fail_last = [&](const std::string& message) {
    throw LexicalError(message, line_, i - 1 - line_start_);
  };
  auto decimal_tail = [&] {
    for (;;) {
      do {
        c = next();
      } while (is_digit(c));
      if (c != U'_') break;
      c = next();
      if (!is_digit(c)) {
        --i;
        fail_last("invalid decimal literal");
      }
    }
  };
  auto radix_digits = [&](bool (*ok)(char32_t), const char* kind) {
    c = next();
    do {
      if (c == U'_') c = next();
      if (!ok(c)) {
        if (is_digit(c)) {
          fail_last(std::string("invalid digit '") + static_cast<char>(c) + "' in " + kind +
                    " literal");
        }
        --i;
        fail_last(std::string("invalid ") + kind + " literal");
      }
      do {
        c = next();
      } while (ok(c));
    } while (c == U'_');
    if (is_digit(c)) {
      fail_last(std::string("invalid digit '") + static_cast<char>(c) + "' in " + kind +
                " literal");
    }
  };

  enum { END, FRACTION, EXPONENT, IMAGINARY } stage = END;
  auto after_integer = [&] {
    if (c == U'.') {
      c = next();
      stage = FRACTION;
    } else if (c == U'e' || c == U'E') {
      stage = EXPONENT;
    } else if (c == U'j' || c == U'J') {
      stage = IMAGINARY;
    }
  };

  if (first == U'.') {
    c = next();
    stage = FRACTION;
  } else if (first == U'0') {
    c = next();
    if (c == U'x' || c == U'X') {
      c = next();
      do {
        if (c == U'_') c = next();
        if (!is_hex_digit(c)) {
          --i;
          fail_last("invalid hexadecimal literal");
        }
        do {
          c = next();
        } while (is_hex_digit(c));
      } while (c == U'_');
    } else if (c == U'o' || c == U'O') {
      radix_digits([](char32_t d) { return d >= U'0' && d <= U'7'; }, "octal");
    } else if (c == U'b' || c == U'B') {
      radix_digits([](char32_t d) { return d == U'0' || d == U'1'; }, "binary");
    } else {
      for (;;) {
        if (c == U'_') {
          c = next();
          if (!is_digit(c)) {
            --i;
            fail_last("invalid decimal literal");
          }
        }
        if (c != U'0') break;
        c = next();
      }
      if (is_digit(c)) decimal_tail();
      after_integer();
    }
  } else {
    decimal_tail();
    after_integer();
  }

  if (stage == FRACTION) {
    if (is_digit(c)) decimal_tail();
    stage = END;
    if (c == U'e' || c == U'E') {
      stage = EXPONENT;
    } else if (c == U'j' || c == U'J') {
      stage = IMAGINARY;
    }
  }
  if (stage == EXPONENT) {
    c = next();
    if (c == U'+' || c == U'-') {
      c = next();
      if (!is_digit(c)) {
        --i;
        fail_last("invalid decimal literal");
      }
    } else if (!is_digit(c)) {
      // Not an exponent after all: the number ends before the `e`.
      i -= 2;
      emit(out, TokenKind::NUMBER, start, i);
      pos_ = i;
      return;
    }
    decimal_tail();
    stage = (c == U'j' || c == U'J') ? IMAGINARY : END;
  }
  if (stage == IMAGINARY) c = next();
  --i;
  emit(out, TokenKind::NUMBER, start, i);
  pos_ = i;
}

void Tokenizer::string_token(Token& out, std::uint32_t quote_index) {
  const std::uint32_t start = pos_;
  const std::uint32_t start_line = line_, start_col = col_of(start);
  const char32_t quote = text_[quote_index];
  std::uint32_t i = quote_index + 1;
  int quote_size = 1, end_quote_size = 0;
  if (at(i) == quote) {
    if (at(i + 1) == quote) {
      quote_size = 3;
      i += 2;
    } else {
      end_quote_size = 1;
      ++i;
    }
  }
  while (end_quote_size != quote_size) {
    const std::uint32_t special = find_string_special(text_, i, size_, quote);
    if (special != i) {
      end_quote_size = 0;
      i = special;
    }
    char32_t c = at(i++);
    if (c == 0) nul_error(i - 1);
    if (c == EOF_CHAR || (quote_size == 1 && c == U'\n')) {
      const std::uint32_t detected = c == EOF_CHAR ? line_ - 1 : line_;
      if (fstring_depth_ > 0) {
        const FString& f = fstrings_[fstring_depth_ - 1];
        if (f.quote == quote && f.quote_size == quote_size) {
          throw LexicalError("f-string: expecting '}'", start_line, start_col);
        }
      }
      if (quote_size == 3) throw LexicalError("EOF in multi-line string", start_line, start_col);
      throw LexicalError(
          "unterminated string literal (detected at line " + std::to_string(detected) + ")",
          start_line, start_col);
    }
    if (c == quote) {
      ++end_quote_size;
      continue;
    }
    end_quote_size = 0;
    if (c == U'\\') {
      c = at(i++);
      if (c == 0) nul_error(i - 1);
    }
    if (c == U'\n') new_line(i - 1);
  }
  emit_at(out, TokenKind::STRING, start, i, start_line, start_col);
  pos_ = i;
}

void Tokenizer::fstring_start(Token& out, std::uint32_t quote_index) {
  const std::uint32_t start = pos_;
  const char32_t quote = text_[quote_index];
  std::uint8_t quote_size = 1;
  if (at(quote_index + 1) == quote && at(quote_index + 2) == quote) quote_size = 3;
  const std::uint32_t end = quote_index + quote_size;
  if (fstring_depth_ + 1 >= MAX_FSTRING_LEVELS) fail("too many nested f-strings", start);
  const char32_t first = text_[start];
  const bool raw =
      (first == U'r' || first == U'R') || text_[start + 1] == U'r' || text_[start + 1] == U'R';
  fstrings_[fstring_depth_++] =
      FString{line_, col_of(start), quote, quote_size, raw, false, false, 0, -1};
  emit(out, TokenKind::FSTRING_START, start, end);
  pos_ = end;
}

bool Tokenizer::fstring_token(Token& out) {
  FString& f = fstrings_[fstring_depth_ - 1];
  const std::uint32_t start = pos_;
  const std::uint32_t start_line = line_, start_col = col_of(start);
  auto open_field = [&](std::uint32_t brace) {
    ++f.expr_depth;
    if (f.expr_depth > MAX_SPEC_NESTING) {
      throw LexicalError("f-string: expressions nested too deeply", line_, col_of(brace));
    }
    f.in_field = true;
  };

  if (at(start) == U'{' && at(start + 1) != U'{') {
    // A field right at the start: nothing literal to give first.
    open_field(start);
    return normal_token(out);
  }

  std::uint32_t i = start;
  while (i - start < f.quote_size && at(i) == f.quote) ++i;
  if (i - start == f.quote_size) {
    emit(out, TokenKind::FSTRING_END, start, i);
    pos_ = i;
    --fstring_depth_;
    return true;
  }

  i = start;
  int end_quotes = 0;
  bool named_escape = false;
  std::uint32_t end;  // end of the literal text
  for (;;) {
    const char32_t c = at(i++);
    if (c == 0) nul_error(i - 1);
    const bool in_spec = f.expr_ended && f.expr_depth >= 0;
    if (c == EOF_CHAR || (f.quote_size == 1 && c == U'\n')) {
      if (in_spec && c == U'\n') {
        // A line break ends the spec of a single-quoted f-string.
        end = i - 1;
        f.in_field = true;
        break;
      }
      const std::uint32_t detected = c == EOF_CHAR ? line_ - 1 : line_;
      const std::string what = f.quote_size == 3 ? "unterminated triple-quoted f-string literal"
                                                 : "unterminated f-string literal";
      throw LexicalError(what + " (detected at line " + std::to_string(detected) + ")", f.line,
                         f.col);
    }
    if (c == U'\n') new_line(i - 1);
    if (c == f.quote) {
      if (++end_quotes == f.quote_size) {
        end = i - f.quote_size;
        break;
      }
      continue;
    }
    end_quotes = 0;
    if (c == U'{') {
      if (at(i) != U'{' || in_spec) {
        open_field(i - 1);
        end = i - 1;
      } else {
        // A doubled brace: the text keeps one, and reading resumes after the second.
        emit_at(out, TokenKind::FSTRING_MIDDLE, start, i, start_line, start_col);
        pos_ = i + 1;
        return true;
      }
      break;
    }
    if (c == U'}') {
      if (named_escape) {
        end = i;
        break;
      }
      if (at(i) == U'}' && !in_spec) {
        emit_at(out, TokenKind::FSTRING_MIDDLE, start, i, start_line, start_col);
        pos_ = i + 1;
        return true;
      }
      end = i - 1;
      f.in_field = true;
      break;
    }
    if (c == U'\\') {
      const char32_t escaped = at(i);
      if (escaped == 0) nul_error(i);
      if (escaped == U'{' || escaped == U'}') continue;
      ++i;
      if (escaped == U'\n') new_line(i - 1);
      if (!f.raw && escaped == U'N' && at(i) == U'{') {
        ++i;
        named_escape = true;
      }
    }
  }
  emit_at(out, TokenKind::FSTRING_MIDDLE, start, end, start_line, start_col);
  pos_ = end;
  return true;
}

std::vector<Token> tokenize(SourceView src) {
  std::vector<Token> tokens;
  Tokenizer tokenizer(src);
  Token token;
  while (tokenizer.next(token)) tokens.push_back(token);
  return tokens;
}

const char* token_kind_name(TokenKind kind) {
  static const char* const names[] = {
      "ENDMARKER", "NAME",    "NUMBER", "STRING",        "NEWLINE",        "INDENT",     "DEDENT",
      "OP",        "COMMENT", "NL",     "FSTRING_START", "FSTRING_MIDDLE", "FSTRING_END"};
  return names[static_cast<int>(kind)];
}

}  // namespace ostrivane
