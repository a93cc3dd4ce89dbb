// A Python 3.12 tokenizer over a whole source text, matching CPython's tokenize module.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/source_text.h"
#include "analysis/token.h"

namespace ostrivane {

/// Brackets open at once; the next one fails with "too many nested parentheses". The `{` of
/// an f-string replacement field counts.
inline constexpr int MAX_OPEN_BRACKETS = 200;
/// Entries of the f-string mode stack, the plain-code level included: 149 f-strings nest, the
/// 150th fails with "too many nested f-strings".
inline constexpr int MAX_FSTRING_LEVELS = 150;
/// Entries of the indentation stack, column 0 included: 99 indents, the 100th fails with
/// "too many levels of indentation".
inline constexpr int MAX_INDENT_LEVELS = 100;
/// Replacement fields nested inside format specs: `{x:{y:{z}}}` is the deepest allowed.
inline constexpr int MAX_SPEC_NESTING = 2;

/// Line (from 1) and column (from 0, in code points) of a place in the text.
struct TextPosition {
  std::uint32_t line;
  std::uint32_t col;
};

/// Where a token starts, in code points: its line, and its column counted over the bytes of
/// the line before it.
TextPosition token_start_position(SourceView src, const Token& token);

/// Where a token ends, as CPython's tokenize reports it: after its last character, one column
/// past NEWLINE and NL (even the empty ones at the end of a text without a final line feed).
/// start_col is the token's column in code points (token_start_position's).
TextPosition token_end(SourceView src, const Token& token, std::uint32_t start_col);
TextPosition token_end(SourceView src, const Token& token);

/// Gives the tokens of a text one at a time, with no allocation per token. next() fills `out`
/// and returns true until it has given ENDMARKER, then returns false. It throws LexicalError
/// or IndentationError at the first failure; a caller that needs all or nothing keeps what it
/// derives from the tokens until next() returns false. After a failure next() returns false.
/// The text must outlive the tokenizer; a text of 2^32 - 3 bytes or more is refused with
/// std::length_error.
class Tokenizer {
 public:
  explicit Tokenizer(SourceView src);
  bool next(Token& out) {
    if (done_) return false;
    try {
      if (fstring_depth_ > 0 && !fstrings_[fstring_depth_ - 1].in_field) {
        fstring_token(out);
      } else {
        normal_token(out);
      }
      return true;
    } catch (...) {
      end_with_failure();
    }
  }

 private:
  // A place in the text while it is read: its line and its byte offset.
  struct Mark {
    std::uint32_t line;
    std::uint32_t offset;
  };
  // One f-string being read: CPython's tokenizer_mode.
  struct FString {
    Mark start;  // its first prefix letter
    char quote;
    std::uint8_t quote_size;  // 1 or 3
    bool raw;
    bool in_field;  // reading an expression rather than literal text
    // A `:`, `!` or `}` has ended an expression outside brackets since the last such `{`
    // (CPython's last_expr_end): literal text read now is a format spec.
    bool expr_ended;
    std::int16_t bracket_depth;  // brackets open inside the f-string, field braces included
    std::int16_t expr_depth;     // nesting of fields (0 for a field, 1 for one in its spec)
  };

  // The cursor: pos_ is the next byte to read. A byte is given as 0-255; the line feed that
  // ends a last line without one is read past the end, and after it every read gives EOF_BYTE.
  static constexpr int EOF_BYTE = 256;
  int at(std::uint32_t i) const { return i < size_ ? text_[i] : beyond(i); }
  int beyond(std::uint32_t i) const { return i == size_ && implicit_newline_ ? '\n' : EOF_BYTE; }
  int first() const { return at(pos_); }
  int second() const { return at(pos_ + 1); }
  int third() const { return at(pos_ + 2); }
  void bump(std::uint32_t n = 1) { pos_ += n; }
  bool eat_if(int c) {
    if (first() != c) return false;
    ++pos_;
    return true;
  }
  Mark here() const { return {line_, pos_}; }
  // Remembers where the bracket at the cursor opens, for the error of one never closed.
  void open_bracket() {
    if (level_ >= MAX_OPEN_BRACKETS) fail_at("too many nested parentheses", here());
    brackets_[level_++] = here();
  }
  // A closing bracket; one too many is left for the parser, as CPython's tokenizer leaves it.
  void close_bracket() {
    if (level_ > 0) --level_;
  }

  void normal_token(Token& out);
  bool line_start_token(Token& out);
  void operator_token(Token& out, int c);
  void bracket_or_operator(Token& out, int c, std::uint8_t cls);
  void other_token(Token& out, int c, std::uint8_t cls);
  void fstring_token(Token& out);
  void read_indentation();
  void string_token(Token& out, std::uint32_t from);
  void fstring_start(Token& out, std::uint32_t start);
  void number_token(Token& out);
  void radix_digits(bool (*ok)(int), const char* kind);
  void decimal_tail();
  void skip_continuation();
  [[noreturn]] void nul_error(std::uint32_t offset) const;
  [[noreturn]] void end_with_failure();
  void new_line(std::uint32_t newline_index) {
    ++line_;
    line_start_ = newline_index + 1;
  }
  void emit(Token& out, TokenKind kind, std::uint32_t start) {
    out = Token{kind, start, pos_, line_, start - line_start_};
  }
  // A token that may have begun on an earlier line: its place and column (in bytes) then.
  static void emit_from(Token& out, TokenKind kind, Mark start, std::uint32_t start_col,
                        std::uint32_t end) {
    out = Token{kind, start.offset, end, start.line, start_col};
  }
  // Column in code points of a byte offset: counted over its line, only when a failure needs it.
  std::uint32_t col_of(std::uint32_t offset) const;
  [[noreturn]] void fail_at(const std::string& message, Mark place) const;

  const unsigned char* text_;
  std::uint32_t size_;
  bool implicit_newline_;

  std::uint32_t pos_ = 0;
  std::uint32_t line_ = 1;
  std::uint32_t line_start_ = 0;
  bool at_line_start_ = true;
  bool blank_line_ = false;
  bool comment_newline_ = false;
  bool at_eof_ = false;
  bool done_ = false;
  int pending_indents_ = 0;  // > 0: INDENTs to give, < 0: DEDENTs

  int indent_ = 0;
  std::uint32_t indents_[MAX_INDENT_LEVELS];
  std::uint32_t alt_indents_[MAX_INDENT_LEVELS];
  int level_ = 0;
  Mark brackets_[MAX_OPEN_BRACKETS];
  int fstring_depth_ = 0;
  FString fstrings_[MAX_FSTRING_LEVELS - 1];
};

/// Tokenizes the whole text. Gives every token up to and including ENDMARKER, or throws
/// LexicalError or IndentationError at the first failure (and then gives no tokens).
std::vector<Token> tokenize(SourceView src);

}  // namespace ostrivane
