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

/// Where a token ends, as CPython's tokenize reports it: after its last character, one column
/// past NEWLINE and NL (even the empty ones at the end of a text without a final line feed).
TextPosition token_end(SourceView src, const Token& token);

/// Gives the tokens of a text one at a time, with no allocation per token. next() fills `out`
/// and returns true until it has given ENDMARKER, then returns false. It throws LexicalError
/// or IndentationError at the first failure; a caller that needs all or nothing keeps what it
/// derives from the tokens until next() returns false. After a failure next() returns false.
/// The text must outlive the tokenizer; a text of 2^32 - 3 code points or more is refused
/// with std::length_error.
class Tokenizer {
 public:
  explicit Tokenizer(SourceView src);
  bool next(Token& out) {
    if (done_) return false;
    try {
      if (fstring_depth_ > 0 && !fstrings_[fstring_depth_ - 1].in_field) {
        return fstring_token(out);
      }
      return normal_token(out);
    } catch (...) {
      end_with_failure();
    }
  }

 private:
  // One f-string being read: CPython's tokenizer_mode.
  struct FString {
    std::uint32_t line;  // position of its first prefix letter
    std::uint32_t col;
    char32_t quote;
    std::uint8_t quote_size;  // 1 or 3
    bool raw;
    bool in_field;  // reading an expression rather than literal text
    // A `:`, `!` or `}` has ended an expression outside brackets since the last such `{`
    // (CPython's last_expr_end): literal text read now is a format spec.
    bool expr_ended;
    std::int16_t bracket_depth;  // brackets open inside the f-string, field braces included
    std::int16_t expr_depth;     // nesting of fields (0 for a field, 1 for one in its spec)
  };
  struct Place {
    std::uint32_t line;
    std::uint32_t col;
  };

  bool normal_token(Token& out);
  bool line_start_token(Token& out);
  void bracket_or_operator(Token& out, std::uint32_t start, char32_t c, std::uint8_t cls);
  bool other_token(Token& out, std::uint32_t start, char32_t c, std::uint8_t cls);
  bool fstring_token(Token& out);
  void read_indentation();
  void string_token(Token& out, std::uint32_t quote_index);
  void fstring_start(Token& out, std::uint32_t quote_index);
  void number_token(Token& out, std::uint32_t i, char32_t c);
  std::uint32_t skip_continuation(std::uint32_t backslash);
  char32_t at(std::uint32_t i) const { return i < size_ ? text_[i] : beyond(i); }
  char32_t beyond(std::uint32_t i) const;
  [[noreturn]] void nul_error(std::uint32_t index) const;
  [[noreturn]] void end_with_failure();
  void new_line(std::uint32_t newline_index) {
    ++line_;
    line_start_ = newline_index + 1;
  }
  std::uint32_t col_of(std::uint32_t i) const { return i - line_start_; }
  void emit(Token& out, TokenKind kind, std::uint32_t start, std::uint32_t end);
  void emit_at(Token& out, TokenKind kind, std::uint32_t start, std::uint32_t end,
               std::uint32_t line, std::uint32_t col);
  [[noreturn]] void fail(const char* message, std::uint32_t index) const;

  const char32_t* text_;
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
  Place brackets_[MAX_OPEN_BRACKETS];
  int fstring_depth_ = 0;
  FString fstrings_[MAX_FSTRING_LEVELS - 1];
};

/// Tokenizes the whole text. Gives every token up to and including ENDMARKER, or throws
/// LexicalError or IndentationError at the first failure (and then gives no tokens).
std::vector<Token> tokenize(SourceView src);

}  // namespace ostrivane
