// The string finder's oracles: each finds the same thing as the finder in a plainer way.
#include "analysis/finder_oracles.h"

#include <algorithm>
#include <string>

#include "analysis/escapes.h"
#include "analysis/noqa.h"
#include "analysis/string_finder.h"
#include "analysis/string_token.h"
#include "analysis/tokenizer.h"
#include "analysis/utf8.h"

namespace ostrivane {
namespace {

// A literal that a hit names, waiting for its closing line's comment.
struct Pending {
  // hit indexes the hits vector; closing_line is the line on which the literal's last token ends.
  std::size_t hit;
  std::uint32_t closing_line;
};

}  // namespace

std::vector<Hit> find_with_repairs(SourceView src, std::vector<EscapeRepair>& repairs,
                                   FindOptions options) {
  // Hits and repairs are appended in pairs, so repairs[i] always belongs to hits[i].
  repairs.clear();
  std::vector<Hit> hits;
  find_triple_strings(
      src,
      [&](Hit& hit, EscapeRepair& repair) {
        hits.push_back(std::move(hit));
        repairs.push_back(std::move(repair));
      },
      options);
  return hits;
}

std::vector<Hit> drop_noqa_hits(SourceView src, std::vector<Hit> hits) {
  if (hits.empty()) return hits;
  std::vector<bool> dropped(hits.size(), false);
  // The hits by the byte offset of their opening quotes, to find the one whose quotes a
  // literal's token holds (a template string's prefix is a token of its own).
  std::vector<std::pair<std::size_t, long>> quotes;
  // Each pair is a hit's opening-quote byte offset with its index. Sorting them allows binary
  // search, and the -1 at 735 makes lower_bound land on the first pair with that offset.
  for (std::size_t i = 0; i < hits.size(); ++i) {
    quotes.emplace_back(hits[i].byte_index, static_cast<long>(i));
  }
  std::sort(quotes.begin(), quotes.end());
  const auto hit_at = [&](const Token& token) -> long {
    // The quote is searched inside the token, so any prefix letters come before the offset that is
    // compared.
    const std::size_t at = token.start + token_text(src, token).find_first_of("'\"");
    const auto it = std::lower_bound(quotes.begin(), quotes.end(), std::make_pair(at, -1L));
    return it != quotes.end() && it->first == at ? it->second : -1;
  };
  // A stack follows nested f-strings. An FSTRING_START that matches no hit pushes -1, so each
  // FSTRING_END still pops the right entry.
  std::vector<long> open_fstrings;  // per FSTRING_START not yet closed: its hit or -1
  std::vector<Pending> pending;
  try {
    Tokenizer tokenizer(src);
    Token token;
    while (tokenizer.next(token)) {
      if (token.kind == TokenKind::COMMENT) {
        for (const Pending& p : pending) {
          // A noqa comment drops a literal only when it stands on the line where that literal
          // closes.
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
            // The line is taken from the token's end, so a multi-line literal is matched with a
            // comment on its last line.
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
    // When tokenizing fails, every hit is returned and none is dropped.
    return hits;  // the hits are the failure's record, which no comment suppresses
  }
  std::vector<Hit> kept;
  kept.reserve(hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (!dropped[i]) kept.push_back(std::move(hits[i]));
  }
  return kept;
}

std::optional<Hit> make_hit(SourceView src, const std::vector<std::size_t>& line_offsets,
                            std::pair<std::size_t, std::size_t> token_start_pos,
                            std::string_view prefix, std::size_t quote_index, SourceView body,
                            bool fstring) {
  const Verdict verdict = analyze_body(prefix, body);
  // A skip verdict makes no hit at all.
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
  Hit hit;
  hit.token_start = token_start;
  hit.quote_index = quote_index;
  hit.index = index;
  hit.line = line;
  hit.col = index - *(after - 1);
  hit.byte_start = byte_start;
  hit.byte_index = byte_start + quote_index;
  hit.prefix = std::string(prefix);
  hit.quotes = quotes_named(src.substr(hit.byte_index, 3));
  // Six adds the three opening and three closing quotes to the body's code points, clamped to the
  // source length.
  const std::size_t end = std::min(index + 6 + count_code_points(body), length);
  const auto end_after = std::upper_bound(line_offsets.begin(), line_offsets.end(), end);
  hit.end_line = static_cast<std::size_t>(end_after - line_offsets.begin());
  hit.end_col = end - *(end_after - 1);
  hit.status = verdict.status;
  hit.reason = verdict.reason;
  if (fstring && verdict.status == STATUS_FIXABLE) {
    set_owned_reason(hit,
                     std::string(verdict.reason) + " F-string literal sections were analyzed.");
  }
  EscapeReport escapes;
  // Base byte_index + 3 makes the recorded offsets point into src, just past the opening quotes.
  check_escapes(body, hit.byte_index + 3, has_prefix_letter(prefix, 'b'), escapes);
  finish_escape_report(escapes);
  hit.warns = escapes.warns;
  return hit;
}

std::vector<std::size_t> make_line_offsets(SourceView src) {
  // Each entry is the code-point index at which a line starts, one per line feed plus 0:
  // "ab\ncd\n" gives {0, 3, 6}.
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
  // The line is 1-based and counts line feeds before the index; the column is in code points from
  // the last line feed.
  const SourceView before = src.substr(0, byte_offset_of(src, index));
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_feed = before.rfind('\n');
  const std::size_t col =
      last_feed == SourceView::npos ? index : count_code_points(before.substr(last_feed + 1));
  return {line, col};
}

}  // namespace ostrivane
