// Walks the token stream of one text and reports the triple-quoted literals that need a look.
#include "analysis/string_finder.h"

#include <algorithm>

#include "analysis/escapes.h"
#include "analysis/tokenizer.h"
#include "analysis/utf8.h"

namespace ostrivane {
namespace {

constexpr std::string_view UNCLOSED_PREFIX = "Tokenizer reported a possible unclosed string: ";
constexpr std::string_view FSTRING_NOTE = " F-string literal sections were analyzed.";
// The fixable reason of an f-string with its note, as one constant so that no record copies it.
constexpr std::string_view ADD_R_IN_FSTRING =
    "Only invalid/unrecognized escapes found; r prefix can be added. F-string literal sections "
    "were analyzed.";

// The record for a literal that is not skipped; line and quote_col are those of its first
// opening quote, positions in code points, byte_start in bytes.
Hit hit_for(const Verdict& verdict, std::size_t token_start, std::size_t byte_start,
            std::size_t line, std::size_t quote_col, std::string_view prefix,
            std::size_t quote_index, bool fstring) {
  Hit hit;
  hit.token_start = token_start;
  hit.quote_index = quote_index;
  hit.index = token_start + quote_index;
  hit.line = line;
  hit.col = quote_col;
  hit.byte_start = byte_start;
  hit.byte_index = byte_start + quote_index;
  hit.prefix = std::string(prefix);
  hit.status = verdict.status;
  hit.reason = verdict.reason;
  if (fstring && verdict.status == STATUS_FIXABLE) {
    const bool known = ADD_R_IN_FSTRING.starts_with(verdict.reason) &&
                       ADD_R_IN_FSTRING.substr(verdict.reason.size()) == FSTRING_NOTE;
    if (known) {
      hit.reason = ADD_R_IN_FSTRING;
    } else {
      set_owned_reason(hit, std::string(verdict.reason) + std::string(FSTRING_NOTE));
    }
  }
  return hit;
}

// Walks tokens one at a time. A triple-quoted f-string is collected from its FSTRING_START to
// the matching FSTRING_END; nothing inside it is examined on its own.
struct Walk {
  explicit Walk(SourceView text) : src(text), counter(text) {}

  SourceView src;
  CodePointCounter counter;
  std::function<void(Hit&)> on_hit;  // none: only check that the text tokenizes

  bool collecting = false;
  std::size_t depth = 0;
  Token fstring_start{};
  std::string fstring_prefix;
  std::size_t fstring_quote_index = 0;
  SourceText fstring_body;

  // Tokens carry their start, so this gives what make_hit gives without a line table: the
  // prefix and the opening quotes stand on the token's first line. Positions in code points
  // are counted forward from the last record's.
  void report(const Token& start, std::string_view prefix, std::size_t quote_index, SourceView body,
              bool fstring) {
    if (!on_hit) return;
    const Verdict verdict = analyze_body(prefix, body);
    if (verdict.status == STATUS_SKIP) return;
    const CodePointPlace place = counter.at(start.start, start.start - start.col);
    Hit hit = hit_for(verdict, place.index, start.start, start.line, place.col + quote_index,
                      prefix, quote_index, fstring);
    on_hit(hit);
  }

  void step(const Token& token) {
    if (collecting) {
      switch (token.kind) {
        case TokenKind::FSTRING_MIDDLE:
          if (depth == 1 && on_hit) fstring_body.append(token_text(src, token));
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
      // Most strings are not triple-quoted: look at the text only when it can be.
      if (token.end - token.start < 6) return;
      if (auto parts = split_string_token(token_text(src, token)))
        report(token, parts->prefix, parts->quote_index, parts->body, false);
    } else if (token.kind == TokenKind::FSTRING_START) {
      if (auto start = split_string_start(token_text(src, token))) {
        collecting = true;
        depth = 1;
        fstring_start = token;
        fstring_prefix = std::move(start->prefix);
        fstring_quote_index = start->quote_index;
        fstring_body.clear();
      }
    }
  }

  void run() {
    Tokenizer tokenizer(src);
    Token token;
    while (tokenizer.next(token)) step(token);
  }
};

Hit lexical_failure_hit(const LexicalError& error) {
  // Nothing found before the failure is kept: the text as a whole needs a person.
  Hit hit;
  hit.line = error.line;
  hit.col = error.col;
  hit.status = STATUS_REVIEW;
  set_owned_reason(hit,
                   std::string(UNCLOSED_PREFIX) +
                       (error.message.empty() ? std::string("Tokenize error") : error.message));
  return hit;
}

}  // namespace

bool is_prefix_char(char c) {
  switch (c) {
    case 'r':
    case 'R':
    case 'u':
    case 'U':
    case 'b':
    case 'B':
    case 'f':
    case 'F':
      return true;
    default:
      return false;
  }
}

void find_triple_strings(SourceView src, const std::function<void(Hit&)>& on_hit) {
  std::vector<Hit> held;
  bool overflow = false;
  try {
    Walk walk(src);
    walk.on_hit = [&](Hit& hit) {
      if (held.size() < HELD_HITS) {
        held.push_back(std::move(hit));
      } else {
        overflow = true;
        walk.on_hit = nullptr;  // from here on only check that the text tokenizes
      }
    };
    walk.run();
  } catch (const LexicalError& error) {
    Hit hit = lexical_failure_hit(error);
    on_hit(hit);
    return;
  }
  if (!overflow) {
    for (Hit& hit : held) on_hit(hit);
    return;
  }
  // The whole text tokenizes: walk it again, giving every record as it is found.
  held.clear();
  held.shrink_to_fit();
  Walk walk(src);
  walk.on_hit = on_hit;
  walk.run();
}

std::vector<Hit> find_triple_strings(SourceView src) {
  std::vector<Hit> hits;
  try {
    Walk walk(src);
    walk.on_hit = [&](Hit& hit) { hits.push_back(std::move(hit)); };
    walk.run();
  } catch (const LexicalError& error) {
    return {lexical_failure_hit(error)};
  }
  return hits;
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
  const std::size_t length = count_code_points(src);
  const auto after =
      std::upper_bound(line_offsets.begin(), line_offsets.end(), std::min(index, length));
  const std::size_t line = static_cast<std::size_t>(after - line_offsets.begin());
  const std::size_t byte_start = byte_offset_of(src, token_start);
  return hit_for(verdict, token_start, byte_start, line, index - *(after - 1), prefix, quote_index,
                 fstring);
}

std::optional<StringStart> split_string_start(SourceView token_text) {
  std::size_t quote_index = 0;
  while (quote_index < token_text.size() && is_prefix_char(token_text[quote_index])) ++quote_index;
  if (quote_index >= token_text.size()) return std::nullopt;
  const char q = token_text[quote_index];
  if (q != '\'' && q != '"') return std::nullopt;
  if (token_text.size() < quote_index + 3 || token_text[quote_index + 1] != q ||
      token_text[quote_index + 2] != q)
    return std::nullopt;
  StringStart start;
  start.prefix = std::string(token_text.substr(0, quote_index));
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
  std::size_t counted = 0, index = 0;
  for (std::size_t i = src.find('\n'); i != SourceView::npos; i = src.find('\n', i + 1)) {
    index += count_code_points(src.substr(counted, i + 1 - counted));
    counted = i + 1;
    offsets.push_back(index);
  }
  return offsets;
}

std::size_t absolute_index(const std::vector<std::size_t>& line_offsets, std::size_t line,
                           std::size_t col) {
  if (line == 0) return col;
  const std::size_t row = std::min(line, line_offsets.size()) - 1;
  return line_offsets[row] + col;
}

std::pair<std::size_t, std::size_t> line_col_from_index(SourceView src, std::size_t index) {
  const SourceView before = src.substr(0, byte_offset_of(src, index));
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_feed = before.rfind('\n');
  const std::size_t col =
      last_feed == SourceView::npos ? index : count_code_points(before.substr(last_feed + 1));
  return {line, col};
}

}  // namespace ostrivane
