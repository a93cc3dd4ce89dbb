// The Python 3.12 tokenizer: CPython's tokenize rules (Parser/tokenizer.c in tokenize mode)
// over the UTF-8 bytes of a whole text held in memory, with an explicit stack of f-string
// modes. Every byte from 0x80 up is part of an identifier in tokenize mode, as every code point
// from U+0080 up is, so the bytes give the same tokens as the decoded text; columns in code
// points are counted only where a failure is reported.
#include "analysis/tokenizer.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "analysis/byte_scan.h"
#include "analysis/utf8.h"

namespace ostrivane {
namespace {

using byte_scan::find_line_end;
using byte_scan::find_string_special;
using byte_scan::skip_id_bytes;
using byte_scan::skip_spaces;

constexpr int EOF_BYTE = 256;  // what the cursor reads past the end
constexpr std::uint32_t TAB_SIZE = 8;

// What a byte starts in plain code.
enum CharClass : std::uint8_t {
  C_OTHER,    // an operator or other printable ASCII character: an OP token
  C_CONTROL,  // a non-printable ASCII character: an error
  C_NAME,     // a letter that cannot start a string prefix, `_`, or any byte from 0x80 up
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
  C_EOF,
};

struct CharTable {
  std::uint8_t cls[EOF_BYTE + 1] = {};
  constexpr CharTable() {
    for (int c = 0; c < 0x20; ++c) cls[c] = C_CONTROL;
    cls[0x7F] = C_CONTROL;
    for (int c = 0x80; c < 0x100; ++c) cls[c] = C_NAME;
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
    cls[EOF_BYTE] = C_EOF;
  }
};
constexpr CharTable CHARS;

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_hex_digit(int c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool is_octal_digit(int c) { return c >= '0' && c <= '7'; }
inline bool is_binary_digit(int c) { return c == '0' || c == '1'; }

// Two-character operators: the second characters each first character takes, as bits.
struct TwoCharOps {
  std::uint8_t first[EOF_BYTE + 1] = {};
  std::uint8_t second[EOF_BYTE + 1] = {};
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

inline bool is_two_char_op(int a, int b) {
  return (TWO_CHAR_OPS.first[a] & TWO_CHAR_OPS.second[b]) != 0;
}

inline bool is_three_char_op(int a, int b, int c) {
  if (c == '=') return a == b && (a == '*' || a == '/' || a == '<' || a == '>');
  return a == '.' && b == '.' && c == '.';
}

std::string hex4(int c) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (int shift = 12; shift >= 0; shift -= 4) out += digits[(c >> shift) & 0xF];
  return out;
}

std::uint32_t count_cols(SourceView src, std::size_t from, std::size_t to) {
  return static_cast<std::uint32_t>(count_code_points(src.substr(from, to - from)));
}

}  // namespace

TextPosition token_start_position(SourceView src, const Token& token) {
  return {token.line, count_cols(src, token.start - token.col, token.start)};
}

TextPosition token_end(SourceView src, const Token& token, std::uint32_t start_col) {
  switch (token.kind) {
    case TokenKind::NEWLINE:
    case TokenKind::NL:
      return {token.line, start_col + 1};
    case TokenKind::DEDENT:
    case TokenKind::ENDMARKER:
      return {token.line, start_col};
    default:
      break;
  }
  const SourceView text = token_text(src, token);
  std::uint32_t line = token.line;
  std::size_t line_start = 0;
  for (std::size_t i = text.find('\n'); i != SourceView::npos; i = text.find('\n', i + 1)) {
    ++line;
    line_start = i + 1;
  }
  const std::uint32_t tail = count_cols(text, line_start, text.size());
  return {line, line == token.line ? start_col + tail : tail};
}

TextPosition token_end(SourceView src, const Token& token) {
  return token_end(src, token, token_start_position(src, token).col);
}

Tokenizer::Tokenizer(SourceView src)
    : text_(reinterpret_cast<const unsigned char*>(src.data())),
      size_(static_cast<std::uint32_t>(src.size())) {
  if (src.size() >= std::numeric_limits<std::uint32_t>::max() - 2) {
    throw std::length_error("source text too large to tokenize");
  }
  implicit_newline_ = size_ > 0 && text_[size_ - 1] != '\n';
  indents_[0] = 0;
  alt_indents_[0] = 0;
}

std::uint32_t Tokenizer::col_of(std::uint32_t offset) const {
  const std::uint32_t end = offset < size_ ? offset : size_;
  std::uint32_t line_start = end;
  while (line_start > 0 && text_[line_start - 1] != '\n') --line_start;
  const SourceView src(reinterpret_cast<const char*>(text_), size_);
  return count_cols(src, line_start, end) + (offset - end);
}

void Tokenizer::fail_at(const std::string& message, Mark place) const {
  throw LexicalError(message, place.line, col_of(place.offset));
}

// CPython refuses a line holding a NUL as soon as it reads that line, before it looks at any
// character of it. Every byte is looked at in order, and every scan stops at a NUL, so the
// first NUL is met before anything after it; a failure found earlier on the NUL's line gives
// way to it here.
void Tokenizer::nul_error(std::uint32_t offset) const {
  fail_at("source code cannot contain null bytes", {line_, offset});
}

// Called while a failure is being handled: the failure stands unless the line being read
// holds a NUL, which CPython would have refused first.
void Tokenizer::end_with_failure() {
  done_ = true;
  if (line_start_ >= size_) throw;
  const void* rest = text_ + line_start_;
  const std::size_t rest_size = size_ - line_start_;
  const void* feed = std::memchr(rest, '\n', rest_size);
  const std::size_t line_size =
      feed ? static_cast<std::size_t>(static_cast<const unsigned char*>(feed) - text_ - line_start_)
           : rest_size;
  const void* nul = std::memchr(rest, '\0', line_size);
  if (nul) nul_error(static_cast<std::uint32_t>(static_cast<const unsigned char*>(nul) - text_));
  throw;
}

// A backslash before a line feed joins two lines; the cursor stands on the backslash.
void Tokenizer::skip_continuation() {
  const Mark backslash = here();
  if (second() != '\n')
    fail_at("unexpected character after line continuation character", backslash);
  bump(2);
  new_line(pos_ - 1);
  if (first() == EOF_BYTE) fail_at("unexpected EOF in multi-line statement", backslash);
}

// Measures the indentation of a new line and queues INDENT or DEDENT tokens, as CPython does
// for lines outside brackets that hold more than white space and a comment.
void Tokenizer::read_indentation() {
  std::uint32_t col = 0, alt_col = 0, cont_col = 0;
  int c;
  for (;;) {
    const std::uint32_t spaces = skip_spaces(text_, pos_, size_) - pos_;
    col += spaces;
    alt_col += spaces;
    bump(spaces);
    c = first();
    if (c == '\t') {
      col = (col / TAB_SIZE + 1) * TAB_SIZE;
      ++alt_col;
      bump();
    } else if (c == '\f') {
      col = alt_col = 0;
      bump();
    } else if (c == '\\') {
      // The white space before the first backslash fixes the indentation.
      cont_col = cont_col ? cont_col : col;
      skip_continuation();
    } else {
      break;
    }
  }
  blank_line_ = c == '#' || c == '\n';
  at_eof_ = c == EOF_BYTE;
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

void Tokenizer::normal_token(Token& out) {
  if (at_line_start_ || pending_indents_ != 0) [[unlikely]] {
    if (line_start_token(out)) return;
  }
  for (;;) {
    int c = first();
    while (CHARS.cls[c] == C_SPACE) {
      bump();
      c = first();
    }
    const std::uint8_t cls = CHARS.cls[c];
    // Most tokens are names. A prefix letter followed by a byte that is neither a prefix letter
    // nor a quote starts a name too (return, for, from, ...).
    if (cls == C_NAME ||
        (cls == C_PREFIX && CHARS.cls[second()] != C_PREFIX && CHARS.cls[second()] != C_QUOTE)) {
      const std::uint32_t start = pos_;
      pos_ = skip_id_bytes(text_, pos_ + 1, size_);
      emit(out, TokenKind::NAME, start);
      return;
    }
    if (fstring_depth_ == 0) {
      // Outside f-strings an operator or bracket needs no field bookkeeping.
      if (cls == C_OTHER) {
        operator_token(out, c);
        return;
      }
      if (cls == C_OPEN) {
        open_bracket();
        bump();
        emit(out, TokenKind::OP, pos_ - 1);
        return;
      }
      if (cls == C_CLOSE) {
        close_bracket();
        bump();
        emit(out, TokenKind::OP, pos_ - 1);
        return;
      }
    }
    if (cls == C_NEWLINE) {
      const std::uint32_t start = pos_;
      at_line_start_ = true;
      // The implicit line feed after a last line without one lies past the text.
      if (pos_ < size_) bump();
      emit(out, blank_line_ || level_ > 0 || comment_newline_ ? TokenKind::NL : TokenKind::NEWLINE,
           start);
      blank_line_ = comment_newline_ = false;
      new_line(start);
      if (start == size_) pos_ = size_ + 1;  // past the implicit line feed: EOF from here on
      return;
    }
    if (cls == C_OPEN || cls == C_CLOSE || cls == C_OTHER) {
      bracket_or_operator(out, c, cls);
      return;
    }
    if (cls != C_BACKSLASH) {
      other_token(out, c, cls);
      return;
    }
    skip_continuation();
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
      out = Token{TokenKind::DEDENT, size_, size_, line_, 0};
    } else {
      emit(out, TokenKind::DEDENT, pos_);
    }
    return true;
  }
  if (pending_indents_ > 0) {
    --pending_indents_;
    out = Token{TokenKind::INDENT, line_start_, pos_, line_, 0};
    return true;
  }
  return false;
}

// An operator of one to three characters; the cursor stands on its first.
inline void Tokenizer::operator_token(Token& out, int c) {
  const std::uint32_t start = pos_;
  const int c2 = second();
  if (!is_two_char_op(c, c2)) {
    bump();
  } else {
    bump(is_three_char_op(c, c2, third()) ? 3 : 2);
  }
  emit(out, TokenKind::OP, start);
}

void Tokenizer::bracket_or_operator(Token& out, int c, std::uint8_t cls) {
  const std::uint32_t start = pos_;
  FString* field = fstring_depth_ > 0 ? &fstrings_[fstring_depth_ - 1] : nullptr;
  if (field && field->expr_depth >= 0 && (c == ':' || c == '!' || c == '{' || c == '}')) {
    const int cursor = field->bracket_depth - (c != '{');
    if (cursor == 0) field->expr_ended = c != '{';
    if (c == ':' && cursor == field->expr_depth) {
      // The format spec of the field starts.
      field->in_field = false;
      bump();
      emit(out, TokenKind::OP, start);
      return;
    }
  }
  if (cls == C_OTHER) {
    operator_token(out, c);
    return;
  }
  if (cls == C_OPEN) {
    open_bracket();
    if (field) ++field->bracket_depth;
  } else {
    if (field && field->bracket_depth == 0 && c == '}') {
      fail_at("f-string: single '}' is not allowed", here());
    }
    close_bracket();
    if (field) {
      --field->bracket_depth;
      if (c == '}' && field->bracket_depth == field->expr_depth) {
        // The replacement field ends: back to literal text.
        --field->expr_depth;
        field->in_field = false;
      }
    }
  }
  bump();
  emit(out, TokenKind::OP, start);
}

void Tokenizer::other_token(Token& out, int c, std::uint8_t cls) {
  const std::uint32_t start = pos_;
  switch (cls) {
    case C_EOF:
      if (level_ > 0) fail_at("unexpected EOF in multi-line statement", brackets_[level_ - 1]);
      out = Token{TokenKind::ENDMARKER, size_, size_, line_, 0};
      done_ = true;
      return;

    case C_PREFIX: {
      // The prefix letters of a string or f-string, in the combinations CPython accepts.
      bool saw_b = false, saw_r = false, saw_u = false, saw_f = false;
      for (;;) {
        if (!(saw_b || saw_u || saw_f) && (c == 'b' || c == 'B')) {
          saw_b = true;
        } else if (!(saw_b || saw_u || saw_r || saw_f) && (c == 'u' || c == 'U')) {
          saw_u = true;
        } else if (!(saw_r || saw_u) && (c == 'r' || c == 'R')) {
          saw_r = true;
        } else if (!(saw_f || saw_b || saw_u) && (c == 'f' || c == 'F')) {
          saw_f = true;
        } else {
          break;
        }
        bump();
        c = first();
        if (c == '"' || c == '\'') {
          if (saw_f) {
            fstring_start(out, start);
          } else {
            string_token(out, start);
          }
          return;
        }
      }
      pos_ = skip_id_bytes(text_, pos_, size_);
      emit(out, TokenKind::NAME, start);
      return;
    }

    case C_HASH: {
      pos_ = find_line_end(text_, pos_ + 1, size_);
      if (pos_ < size_ && text_[pos_] == 0) nul_error(pos_);
      emit(out, TokenKind::COMMENT, start);
      comment_newline_ = blank_line_;
      blank_line_ = false;
      return;
    }

    case C_DIGIT:
      number_token(out);
      return;

    case C_QUOTE:
      string_token(out, pos_);
      return;

    case C_DOT: {
      if (is_digit(second())) {
        number_token(out);
        return;
      }
      bump(second() == '.' && third() == '.' ? 3 : 1);
      emit(out, TokenKind::OP, start);
      return;
    }

    default: {
      if (c == 0) nul_error(start);
      fail_at("invalid non-printable character U+" + hex4(c), here());
    }
  }
}

// Digits and single underscores between them; the cursor stands on the first digit.
void Tokenizer::decimal_tail() {
  for (;;) {
    while (is_digit(first())) bump();
    if (first() != '_') return;
    if (!is_digit(second())) fail_at("invalid decimal literal", here());
    bump();
  }
}

// The digits of a hexadecimal, octal or binary literal; the cursor stands on its x, o or b.
// As CPython: an underscore may stand right after the letter and between digits; an error
// names a decimal digit out of range, or else the letter or underscore before the character
// that does not fit.
void Tokenizer::radix_digits(bool (*ok)(int), const char* kind) {
  Mark before = here();
  bump();
  do {
    if (first() == '_') {
      before = here();
      bump();
    }
    if (!ok(first())) {
      if (is_digit(first())) {
        fail_at(std::string("invalid digit '") + static_cast<char>(first()) + "' in " + kind +
                    " literal",
                here());
      }
      fail_at(std::string("invalid ") + kind + " literal", before);
    }
    while (ok(first())) bump();
  } while (first() == '_');
  if (is_digit(first())) {
    fail_at(
        std::string("invalid digit '") + static_cast<char>(first()) + "' in " + kind + " literal",
        here());
  }
}

// A number; the cursor stands on its first digit, or on a `.` before a digit. As CPython's
// tokenizer in tokenize mode, which reports no missing space after a number.
void Tokenizer::number_token(Token& out) {
  const std::uint32_t start = pos_;
  bool fraction = false;
  if (eat_if('.')) {
    fraction = true;
  } else if (eat_if('0')) {
    const int c = first();
    if (c == 'x' || c == 'X') {
      radix_digits(is_hex_digit, "hexadecimal");
      emit(out, TokenKind::NUMBER, start);
      return;
    }
    if (c == 'o' || c == 'O') {
      radix_digits(is_octal_digit, "octal");
      emit(out, TokenKind::NUMBER, start);
      return;
    }
    if (c == 'b' || c == 'B') {
      radix_digits(is_binary_digit, "binary");
      emit(out, TokenKind::NUMBER, start);
      return;
    }
    // Leading zeros, then maybe more digits: tokenize mode lets 0123 through.
    for (;;) {
      if (first() == '_') {
        if (!is_digit(second())) fail_at("invalid decimal literal", here());
        bump();
      }
      if (!eat_if('0')) break;
    }
    if (is_digit(first())) decimal_tail();
    fraction = eat_if('.');
  } else {
    decimal_tail();
    fraction = eat_if('.');
  }
  if (fraction && is_digit(first())) decimal_tail();
  if (first() == 'e' || first() == 'E') {
    const int c = second();
    if (c == '+' || c == '-') {
      if (!is_digit(third())) fail_at("invalid decimal literal", {line_, pos_ + 1});
      bump(2);
    } else if (is_digit(c)) {
      bump();
    } else {
      // Not an exponent after all: the number ends before the `e`.
      emit(out, TokenKind::NUMBER, start);
      return;
    }
    decimal_tail();
  }
  if (first() == 'j' || first() == 'J') bump();
  emit(out, TokenKind::NUMBER, start);
}

// A string literal that starts at byte `from` (its first prefix letter, or its opening quote);
// the cursor stands on the opening quote.
void Tokenizer::string_token(Token& out, std::uint32_t from) {
  const Mark start{line_, from};
  const std::uint32_t start_col = from - line_start_;
  const char quote = static_cast<char>(first());
  bump();
  int quote_size = 1, end_quote_size = 0;
  if (first() == quote) {
    if (second() == quote) {
      quote_size = 3;
      bump(2);
    } else {
      end_quote_size = 1;
      bump();
    }
  }
  while (end_quote_size != quote_size) {
    const std::uint32_t special = find_string_special(text_, pos_, size_, quote);
    if (special != pos_) {
      end_quote_size = 0;
      pos_ = special;
    }
    int c = first();
    if (c == 0) nul_error(pos_);
    if (c == EOF_BYTE || (quote_size == 1 && c == '\n')) {
      const std::uint32_t detected = c == EOF_BYTE ? line_ - 1 : line_;
      if (fstring_depth_ > 0) {
        const FString& f = fstrings_[fstring_depth_ - 1];
        if (f.quote == quote && f.quote_size == quote_size) {
          fail_at("f-string: expecting '}'", start);
        }
      }
      if (quote_size == 3) fail_at("EOF in multi-line string", start);
      fail_at("unterminated string literal (detected at line " + std::to_string(detected) + ")",
              start);
    }
    bump();
    if (c == quote) {
      ++end_quote_size;
      continue;
    }
    end_quote_size = 0;
    if (c == '\\') {
      c = first();
      if (c == 0) nul_error(pos_);
      bump();
    }
    if (c == '\n') new_line(pos_ - 1);
  }
  emit_from(out, TokenKind::STRING, start, start_col, pos_);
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
