// Fuzz target: the tokenizer on any bytes read as a source file. It must give a well-formed
// token stream or one of its two failures, and nothing else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/tokenizer.h"
#include "fuzz/fuzz_support.h"

namespace ostrivane::fuzz {
namespace {

std::string describe(const Token& t) {
  return std::string(token_kind_name(t.kind)) + " [" + std::to_string(t.start) + "," +
         std::to_string(t.end) + ") @" + std::to_string(t.line) + ":" + std::to_string(t.col);
}

// 0, then the index just after each line feed.
std::vector<std::size_t> line_starts(SourceView src) {
  std::vector<std::size_t> out{0};
  for (std::size_t i = 0; i < src.size(); ++i)
    if (src[i] == '\n') out.push_back(i + 1);
  return out;
}

// A STRING text that opens with three quotes after its prefix letters but does not end with
// those three quotes.
bool triple_quoted_unclosed(SourceView text) {
  std::size_t q = 0;
  while (q < text.size() && q < 3 && text[q] != '"' && text[q] != '\'') ++q;
  const bool triple = q + 3 <= text.size() && (text[q] == '"' || text[q] == '\'') &&
                      text[q + 1] == text[q] && text[q + 2] == text[q];
  return triple && (text.size() < q + 6 || text.substr(text.size() - 3) != text.substr(q, 3));
}

// Characters that may stand between tokens: white space, a backslash-newline continuation,
// and the second brace of a doubled brace in f-string text.
bool may_stand_between_tokens(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\f':
    case '\\':
    case '\n':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

void check_stream(SourceView src, const std::vector<Token>& tokens) {
  const std::vector<std::size_t> offsets = line_starts(src);
  if (tokens.empty() || tokens.back().kind != TokenKind::ENDMARKER)
    fail("the stream does not end with ENDMARKER", src);
  std::size_t prev_end = 0;
  int fstring_depth = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    const SourceView text = token_text(src, t);
    if (t.start > t.end || t.end > src.size()) fail("token outside the text: " + describe(t), src);
    if (t.start < prev_end) fail("token overlaps the previous one: " + describe(t), src);
    for (std::size_t k = prev_end; k < t.start; ++k)
      if (!may_stand_between_tokens(src[k]))
        fail("character lost between tokens at " + std::to_string(k) + " before " + describe(t),
             src);
    prev_end = t.end;
    if (t.kind == TokenKind::ENDMARKER && i + 1 != tokens.size())
      fail("ENDMARKER before the end", src);

    // The position must be that of the first character. Empty tokens at the very end may
    // stand on the line after the last one, as CPython puts them.
    const bool past_last_line =
        t.start == src.size() && text.empty() && t.line == offsets.size() + 1 && t.col == 0;
    if (!past_last_line) {
      if (t.line < 1 || t.line > offsets.size()) fail("line outside the text: " + describe(t), src);
      if (offsets[t.line - 1] + t.col != t.start)
        fail("line and column do not match the start: " + describe(t), src);
    }

    switch (t.kind) {
      case TokenKind::NAME:
      case TokenKind::NUMBER:
      case TokenKind::OP:
      case TokenKind::COMMENT:
      case TokenKind::FSTRING_START:
      case TokenKind::FSTRING_END:
        // (An INDENT may be empty, as in CPython: " \\\n+" indents by the white space before
        // the backslash but the token holds the second line's.)
        if (text.empty()) fail("empty token: " + describe(t), src);
        break;
      default:
        break;
    }
    if (t.kind == TokenKind::STRING) {
      // A literal that opens with three quotes must close with the same three.
      if (text.size() < 2) fail("STRING too short: " + describe(t), src);
      if (triple_quoted_unclosed(text))
        fail("triple-quoted STRING not closed by its quotes: " + describe(t), src);
    }
    if (t.kind == TokenKind::FSTRING_START) ++fstring_depth;
    if (t.kind == TokenKind::FSTRING_END && --fstring_depth < 0)
      fail("FSTRING_END without FSTRING_START", src);
    if (t.kind == TokenKind::FSTRING_MIDDLE && fstring_depth == 0)
      fail("FSTRING_MIDDLE outside an f-string", src);
  }
  // An f-string may be left open without a failure: CPython's tokenize gives f"{] at the end of
  // the text as FSTRING_START, OP, OP, NEWLINE, ENDMARKER, and so does ours.
  for (std::size_t k = prev_end; k < src.size(); ++k)
    if (!may_stand_between_tokens(src[k])) fail("character lost at the end", src);
}

}  // namespace
}  // namespace ostrivane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrivane;
  const SourceText src = fuzz::read_input(data, size).text;
  const std::size_t lines = fuzz::line_starts(src).size();
  std::vector<Token> tokens;
  try {
    tokens = tokenize(src);
  } catch (const LexicalError& e) {
    if (e.message.empty()) fuzz::fail("lexical failure without a message", src);
    if (e.line < 1 || e.line > lines)
      fuzz::fail("lexical failure outside the text: line " + std::to_string(e.line), src);
    return 0;
  } catch (const IndentationError& e) {
    if (e.message.empty() || e.line < 1 || e.line > lines + 1)
      fuzz::fail("indentation failure without message or line", src);
    return 0;
  }
  fuzz::check_stream(src, tokens);
  return 0;
}
