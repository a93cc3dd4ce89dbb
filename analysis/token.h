// Tokens of the Python 3.12 token stream and the two ways tokenizing can fail.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "analysis/source_text.h"

namespace ostrivane {

/// Token kinds, spelled as CPython's tokenize module spells them.
enum class TokenKind : std::uint8_t {
  ENDMARKER,
  NAME,
  NUMBER,
  STRING,
  NEWLINE,
  INDENT,
  DEDENT,
  OP,
  COMMENT,
  NL,
  FSTRING_START,
  FSTRING_MIDDLE,
  FSTRING_END,
};

/// "NAME", "STRING", ... as CPython's tokenize.tok_name gives them.
const char* token_kind_name(TokenKind kind);

/// One token. Its text is always the source slice [start, end) of byte offsets; line counts
/// from 1 and col counts bytes from 0 within the line, both of the first byte (so that
/// start - col is where its line starts). token_start_position gives the column in code points.
struct Token {
  TokenKind kind;
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t line;
  std::uint32_t col;
};

inline SourceView token_text(SourceView src, const Token& token) {
  return src.substr(token.start, token.end - token.start);
}

/// What CPython's tokenize raises as TokenError: the message as tokenize gives it, and the
/// location of the construct at fault (line from 1, column from 0 in code points).
struct LexicalError : std::runtime_error {
  LexicalError(std::string message, std::uint32_t line, std::uint32_t col)
      : std::runtime_error(message), message(std::move(message)), line(line), col(col) {}
  std::string message;
  std::uint32_t line;
  std::uint32_t col;
};

/// What CPython raises as IndentationError or TabError. what() is the message followed by
/// " (line N)".
struct IndentationError : std::runtime_error {
  IndentationError(std::string message, std::uint32_t line, bool tab_error)
      : std::runtime_error(message + " (line " + std::to_string(line) + ")"),
        message(std::move(message)),
        line(line),
        tab_error(tab_error) {}
  std::string message;
  std::uint32_t line;
  bool tab_error;  // TabError rather than IndentationError
};

}  // namespace ostrivane
