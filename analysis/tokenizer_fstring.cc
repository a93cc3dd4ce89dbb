// The tokenizer's f-string mode: the start of an f-string, and its literal text up to a
// replacement field or its closing quotes (CPython's tok_get_fstring_mode).
#include <string>

#include "analysis/tokenizer.h"

namespace ostrivane {

// The start of an f-string whose first prefix letter is at byte `start`; the cursor stands on
// its opening quote.
void Tokenizer::fstring_start(Token& out, std::uint32_t start) {
  const char quote = static_cast<char>(first());
  const std::uint8_t quote_size = second() == quote && third() == quote ? 3 : 1;
  const Mark start_mark{line_, start};
  if (fstring_depth_ + 1 >= MAX_FSTRING_LEVELS) fail_at("too many nested f-strings", start_mark);
  const int first_letter = text_[start];
  const bool raw = first_letter == 'r' || first_letter == 'R' || text_[start + 1] == 'r' ||
                   text_[start + 1] == 'R';
  fstrings_[fstring_depth_++] = FString{start_mark, quote, quote_size, raw, false, false, 0, -1};
  bump(quote_size);
  emit(out, TokenKind::FSTRING_START, start);
}

// Literal text of an f-string, its end, or the first token of a field at its start.
void Tokenizer::fstring_token(Token& out) {
  FString& f = fstrings_[fstring_depth_ - 1];
  const Mark start = here();
  const std::uint32_t start_col = pos_ - line_start_;
  auto open_field = [&](Mark brace) {
    ++f.expr_depth;
    if (f.expr_depth > MAX_SPEC_NESTING) fail_at("f-string: expressions nested too deeply", brace);
    f.in_field = true;
  };

  if (first() == '{' && second() != '{') {
    // A field right at the start: nothing literal to give first.
    open_field(start);
    normal_token(out);
    return;
  }

  std::uint32_t quotes = 0;
  while (quotes < f.quote_size && at(pos_ + quotes) == f.quote) ++quotes;
  if (quotes == f.quote_size) {
    bump(quotes);
    emit(out, TokenKind::FSTRING_END, start.offset);
    --fstring_depth_;
    return;
  }

  // Reads forward with lookahead: the closing quotes and the brace that opens or closes a
  // field are left for the next token.
  bool named_escape = false;
  for (;;) {
    const int c = first();
    if (c == 0) nul_error(pos_);
    const bool in_spec = f.expr_ended && f.expr_depth >= 0;
    if (c == EOF_BYTE || (f.quote_size == 1 && c == '\n')) {
      if (in_spec && c == '\n') {
        // A line break ends the spec of a single-quoted f-string.
        f.in_field = true;
        break;
      }
      const std::uint32_t detected = c == EOF_BYTE ? line_ - 1 : line_;
      const std::string what = f.quote_size == 3 ? "unterminated triple-quoted f-string literal"
                                                 : "unterminated f-string literal";
      fail_at(what + " (detected at line " + std::to_string(detected) + ")", f.start);
    }
    if (c == f.quote && (f.quote_size == 1 || (second() == c && third() == c))) break;
    if (c == '{') {
      if (second() == '{' && !in_spec) {
        // A doubled brace: the text keeps one, and reading resumes after the second.
        bump();
        emit_from(out, TokenKind::FSTRING_MIDDLE, start, start_col, pos_);
        bump();
        return;
      }
      open_field(here());
      break;
    }
    if (c == '}') {
      if (named_escape) {
        bump();
        break;
      }
      if (second() == '}' && !in_spec) {
        bump();
        emit_from(out, TokenKind::FSTRING_MIDDLE, start, start_col, pos_);
        bump();
        return;
      }
      f.in_field = true;
      break;
    }
    bump();
    if (c == '\n') new_line(pos_ - 1);
    if (c == '\\') {
      const int escaped = first();
      if (escaped == 0) nul_error(pos_);
      if (escaped == '{' || escaped == '}') continue;
      bump();
      if (escaped == '\n') new_line(pos_ - 1);
      if (!f.raw && escaped == 'N' && first() == '{') {
        bump();
        named_escape = true;
      }
    }
  }
  emit_from(out, TokenKind::FSTRING_MIDDLE, start, start_col, pos_);
}

}  // namespace ostrivane
