// Walks the token stream of one text and reports the triple-quoted literals that need a look.
#include "analysis/string_finder.h"

#include <algorithm>

#include "analysis/escapes.h"
#include "analysis/tokenizer.h"

namespace ostrivane {
namespace {

constexpr std::string_view UNCLOSED_PREFIX = "Tokenizer reported a possible unclosed string: ";
constexpr std::string_view FSTRING_NOTE = " F-string literal sections were analyzed.";

// The record for a literal that is not skipped; line and quote_col are those of its first
// opening quote.
Hit hit_for(const Verdict& verdict, std::size_t token_start, std::size_t line,
            std::size_t quote_col, std::string_view prefix, std::size_t quote_index,
            bool fstring) {
  Hit hit;
  hit.token_start = token_start;
  hit.quote_index = quote_index;
  hit.index = token_start + quote_index;
  hit.line = line;
  hit.col = quote_col;
  hit.prefix = std::string(prefix);
  hit.status = std::string(verdict.status);
  hit.reason = std::string(verdict.reason);
  if (fstring && verdict.status == STATUS_FIXABLE) hit.reason += FSTRING_NOTE;
  return hit;
}

// Walks tokens one at a time. A triple-quoted f-string is collected from its FSTRING_START to
// the matching FSTRING_END; nothing inside it is examined on its own.
struct Walk {
  SourceView src;
  std::vector<Hit> hits;

  bool collecting = false;
  std::size_t depth = 0;
  Token fstring_start{};
  std::string fstring_prefix;
  std::size_t fstring_quote_index = 0;
  SourceText fstring_body;

  // Tokens carry their start index, so this gives what make_hit gives without a line table:
  // the prefix and the opening quotes stand on the token's first line.
  void report(const Token& start, std::string_view prefix, std::size_t quote_index,
              SourceView body, bool fstring) {
    const Verdict verdict = analyze_body(prefix, body);
    if (verdict.status == STATUS_SKIP) return;
    hits.push_back(
        hit_for(verdict, start.start, start.line, start.col + quote_index, prefix, quote_index,
                fstring));
  }

  void step(const Token& token) {
    const SourceView text = token_text(src, token);
    if (collecting) {
      switch (token.kind) {
        case TokenKind::FSTRING_MIDDLE:
          if (depth == 1) fstring_body.append(text);
          break;
        case TokenKind::FSTRING_START:
          ++depth;
          break;
        case TokenKind::FSTRING_END:
          if (--depth == 0) {
            collecting = false;
            report(fstring_start, fstring_prefix, fstring_quote_index, fstring_body, true);
          }
          break;
        default:
          break;
      }
      return;
    }
    if (token.kind == TokenKind::STRING) {
      if (auto parts = split_string_token(text))
        report(token, parts->prefix, parts->quote_index, parts->body, false);
    } else if (token.kind == TokenKind::FSTRING_START) {
      if (auto start = split_string_start(text)) {
        collecting = true;
        depth = 1;
        fstring_start = token;
        fstring_prefix = std::move(start->prefix);
        fstring_quote_index = start->quote_index;
        fstring_body.clear();
      }
    }
  }
};

}  // namespace

bool is_prefix_char(char32_t c) {
  switch (c) {
    case U'r': case U'R': case U'u': case U'U': case U'b': case U'B': case U'f': case U'F':
      return true;
    default:
      return false;
  }
}

std::vector<Hit> find_triple_strings(SourceView src) {
  Walk walk;
  walk.src = src;
  try {
    Tokenizer tokenizer(src);
    Token token;
    while (tokenizer.next(token)) walk.step(token);
  } catch (const LexicalError& error) {
    // Nothing found before the failure is kept: the text as a whole needs a person.
    Hit hit;
    hit.line = error.line;
    hit.col = error.col;
    hit.status = STATUS_REVIEW;
    hit.reason = std::string(UNCLOSED_PREFIX) +
                 (error.message.empty() ? std::string("Tokenize error") : error.message);
    return {std::move(hit)};
  }
  return std::move(walk.hits);
}

std::optional<Hit> make_hit(SourceView src, const std::vector<std::size_t>& line_offsets,
                            std::pair<std::size_t, std::size_t> token_start_pos,
                            std::string_view prefix, std::size_t quote_index, SourceView body,
                            bool fstring) {
  const Verdict verdict = analyze_body(prefix, body);
  if (verdict.status == STATUS_SKIP) return std::nullopt;
  const std::size_t token_start =
      absolute_index(line_offsets, token_start_pos.first, token_start_pos.second);
  // Same result as line_col_from_index(src, index), without rescanning the text.
  const std::size_t index = token_start + quote_index;
  const auto after =
      std::upper_bound(line_offsets.begin(), line_offsets.end(), std::min(index, src.size()));
  const std::size_t line = static_cast<std::size_t>(after - line_offsets.begin());
  return hit_for(verdict, token_start, line, index - *(after - 1), prefix, quote_index, fstring);
}

std::optional<StringStart> split_string_start(SourceView token_text) {
  std::size_t quote_index = 0;
  while (quote_index < token_text.size() && is_prefix_char(token_text[quote_index]))
    ++quote_index;
  if (quote_index >= token_text.size()) return std::nullopt;
  const char32_t q = token_text[quote_index];
  if (q != U'\'' && q != U'"') return std::nullopt;
  if (token_text.size() < quote_index + 3 || token_text[quote_index + 1] != q ||
      token_text[quote_index + 2] != q)
    return std::nullopt;
  StringStart start;
  for (std::size_t i = 0; i < quote_index; ++i) start.prefix.push_back(static_cast<char>(token_text[i]));
  start.quote = token_text.substr(quote_index, 3);
  start.quote_index = quote_index;
  start.body_start = quote_index + 3;
  return start;
}

std::optional<StringParts> split_string_token(SourceView token_text) {
  auto start = split_string_start(token_text);
  if (!start) return std::nullopt;
  if (token_text.size() < start->body_start + 3) return std::nullopt;
  if (token_text.substr(token_text.size() - 3) != start->quote) return std::nullopt;
  StringParts parts;
  parts.prefix = std::move(start->prefix);
  parts.quote = start->quote;
  parts.quote_index = start->quote_index;
  parts.body = token_text.substr(start->body_start, token_text.size() - 3 - start->body_start);
  return parts;
}

std::vector<std::size_t> make_line_offsets(SourceView src) {
  std::vector<std::size_t> offsets{0};
  for (std::size_t i = src.find(U'\n'); i != SourceView::npos; i = src.find(U'\n', i + 1))
    offsets.push_back(i + 1);
  return offsets;
}

std::size_t absolute_index(const std::vector<std::size_t>& line_offsets, std::size_t line,
                           std::size_t col) {
  if (line == 0) return col;
  const std::size_t row = std::min(line, line_offsets.size()) - 1;
  return line_offsets[row] + col;
}

std::pair<std::size_t, std::size_t> line_col_from_index(SourceView src, std::size_t index) {
  const SourceView before = src.substr(0, std::min(index, src.size()));
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), U'\n'));
  const std::size_t last_feed = before.rfind(U'\n');
  const std::size_t col = last_feed == SourceView::npos ? index : index - last_feed - 1;
  return {line, col};
}

}  // namespace ostrivane
