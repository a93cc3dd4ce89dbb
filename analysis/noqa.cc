// Suppression comments found from the token stream, never by searching the text.
#include "analysis/noqa.h"

#include <algorithm>
#include <utility>

#include "analysis/tokenizer.h"

namespace ostrivane {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\f'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Whether the text from one '#' is a noqa that covers W605.
bool noqa_at(SourceView text) {
  std::size_t i = 1;
  while (i < text.size() && is_space(text[i])) ++i;
  static constexpr std::string_view NOQA = "NOQA";
  for (const char c : NOQA) {
    if (i >= text.size() || upper(text[i]) != c) return false;
    ++i;
  }
  if (i == text.size()) return true;
  if (text[i] != ':') return !is_letter(text[i]) && !is_digit(text[i]) && text[i] != '_';
  ++i;
  bool any_code = false;
  for (;;) {
    while (i < text.size() && (is_space(text[i]) || text[i] == ',')) ++i;
    const std::size_t start = i;
    while (i < text.size() && is_letter(text[i])) ++i;
    const std::size_t digits = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (digits == start || i == digits) break;
    any_code = true;
    const SourceView code = text.substr(start, i - start);
    if (code.size() == NOQA_CODE.size() &&
        std::equal(code.begin(), code.end(), NOQA_CODE.begin(),
                   [](char a, char b) { return upper(a) == b; })) {
      return true;
    }
  }
  // "# noqa:" with no code after it is a bare noqa, as flake8 reads it.
  return !any_code;
}

// A literal that a hit names, waiting for its closing line's comment.
struct Pending {
  std::size_t hit;
  std::uint32_t closing_line;
};

}  // namespace

bool is_noqa_comment(SourceView comment) {
  for (std::size_t at = comment.find('#'); at != SourceView::npos; at = comment.find('#', at + 1)) {
    if (noqa_at(comment.substr(at))) return true;
  }
  return false;
}

std::vector<Hit> drop_noqa_hits(SourceView src, std::vector<Hit> hits) {
  if (hits.empty()) return hits;
  std::vector<bool> dropped(hits.size(), false);
  // The hits by the byte offset of their opening quotes, to find the one whose quotes a
  // literal's token holds (a template string's prefix is a token of its own).
  std::vector<std::pair<std::size_t, long>> quotes;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    quotes.emplace_back(hits[i].byte_index, static_cast<long>(i));
  }
  std::sort(quotes.begin(), quotes.end());
  const auto hit_at = [&](const Token& token) -> long {
    const std::size_t at = token.start + token_text(src, token).find_first_of("'\"");
    const auto it = std::lower_bound(quotes.begin(), quotes.end(), std::make_pair(at, -1L));
    return it != quotes.end() && it->first == at ? it->second : -1;
  };
  std::vector<long> open_fstrings;  // per FSTRING_START not yet closed: its hit or -1
  std::vector<Pending> pending;
  try {
    Tokenizer tokenizer(src);
    Token token;
    while (tokenizer.next(token)) {
      if (token.kind == TokenKind::COMMENT) {
        for (const Pending& p : pending) {
          if (p.closing_line == token.line && is_noqa_comment(token_text(src, token))) {
            dropped[p.hit] = true;
          }
        }
      }
      // A comment ends its line, so a literal is settled by its line's comment or, when
      // there is none, by the first token of a later line.
      std::erase_if(pending, [&](const Pending& p) {
        return p.closing_line < token.line ||
               (token.kind == TokenKind::COMMENT && p.closing_line == token.line);
      });
      switch (token.kind) {
        case TokenKind::STRING:
          if (const long h = hit_at(token); h >= 0) {
            pending.push_back({static_cast<std::size_t>(h), token_end(src, token).line});
          }
          break;
        case TokenKind::FSTRING_START:
          open_fstrings.push_back(hit_at(token));
          break;
        case TokenKind::FSTRING_END:
          if (!open_fstrings.empty()) {
            if (open_fstrings.back() >= 0) {
              pending.push_back(
                  {static_cast<std::size_t>(open_fstrings.back()), token_end(src, token).line});
            }
            open_fstrings.pop_back();
          }
          break;
        default:
          break;
      }
    }
  } catch (const LexicalError&) {
    return hits;  // the hits are the failure's record, which no comment suppresses
  }
  std::vector<Hit> kept;
  kept.reserve(hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (!dropped[i]) kept.push_back(std::move(hits[i]));
  }
  return kept;
}

}  // namespace ostrivane
