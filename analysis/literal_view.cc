// Locating one literal in its text and marking the backslash sequences of its body.
#include "analysis/literal_view.h"

#include "analysis/escapes.h"
#include "analysis/string_finder.h"
#include "analysis/tokenizer.h"

namespace ostrivane {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// The literal whose quotes stand at (line, col) of a text without a byte-order mark; col
// counts code points, as a record's column does.
std::optional<LiteralPlace> find_in(SourceView src, std::size_t line, std::size_t col) {
  Tokenizer tokenizer(src);
  Token token;
  std::optional<LiteralPlace> place;
  std::size_t depth = 0;  // f-strings open inside the one being collected, itself included
  while (tokenizer.next(token)) {
    if (place) {
      if (token.kind == TokenKind::FSTRING_START) {
        ++depth;
      } else if (token.kind == TokenKind::FSTRING_MIDDLE && depth == 1) {
        place->body_pieces.emplace_back(token.start, token.end);
      } else if (token.kind == TokenKind::FSTRING_END && --depth == 0) {
        place->end = token.end;
        return place;
      }
      continue;
    }
    if (token.line > line) return std::nullopt;
    if (token.kind != TokenKind::STRING && token.kind != TokenKind::FSTRING_START) continue;
    const SourceView text = token_text(src, token);
    const std::optional<StringStart> start = split_string_start(text);
    if (!start || token.line != line ||
        token_start_position(src, token).col + start->quote_index != col) {
      continue;
    }
    LiteralPlace found;
    found.start = token.start;
    found.prefix = start->prefix;
    if (token.kind == TokenKind::STRING) {
      if (!split_string_token(text)) return std::nullopt;
      found.end = token.end;
      found.body_pieces.emplace_back(token.start + start->body_start, token.end - 3);
      return found;
    }
    place = std::move(found);
    depth = 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<LiteralPlace> find_literal_at(SourceView src, std::size_t line, std::size_t col) {
  try {
    if (!src.starts_with(BOM)) return find_in(src, line, col);
    // The mark is left out of the analysis; positions on the first line still count it (one
    // column, three bytes).
    if (line == 1 && col == 0) return std::nullopt;
    std::optional<LiteralPlace> place =
        find_in(src.substr(BOM.size()), line, line == 1 ? col - 1 : col);
    if (place) {
      place->start += BOM.size();
      place->end += BOM.size();
      for (auto& [first, second] : place->body_pieces) {
        first += BOM.size();
        second += BOM.size();
      }
    }
    return place;
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<EscapeMark> literal_warning_marks(SourceView src, const LiteralPlace& place) {
  EscapeReport report;
  const bool bytes = place.prefix.find_first_of("bB") != std::string::npos;
  for (const auto& [first, second] : place.body_pieces) {
    check_escapes(src.substr(first, second - first), first, bytes, report);
  }
  finish_escape_report(report);
  std::vector<EscapeMark> marks;
  for (const EscapeReport::Sequence& sequence : report.sequences) {
    marks.push_back({sequence.start, sequence.end, !sequence.reported});
  }
  return marks;
}

}  // namespace ostrivane
