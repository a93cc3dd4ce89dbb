// Locating one literal in its text and marking the backslash escapes of its body.
#include "analysis/literal_view.h"

#include "analysis/escapes.h"
#include "analysis/string_finder.h"
#include "analysis/tokenizer.h"

namespace ostrivane {
namespace {

bool is_hex(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_octal(char32_t c) { return c >= '0' && c <= '7'; }

std::size_t hex_escape(SourceView body, std::size_t i, std::size_t digits) {
  if (body.size() < i + 2 + digits) return 0;
  for (std::size_t k = i + 2; k < i + 2 + digits; ++k) {
    if (!is_hex(body[k])) return 0;
  }
  return 2 + digits;
}

// The length of the valid escape starting with the backslash at i, or 0 when none starts
// there: the set of VALID_ESCAPE_RE.
std::size_t valid_escape_length(SourceView body, std::size_t i) {
  if (i + 1 >= body.size()) return 0;
  switch (body[i + 1]) {
    case U'\n':
    case U'\\':
    case U'\'':
    case U'"':
    case U'a':
    case U'b':
    case U'f':
    case U'n':
    case U'r':
    case U't':
    case U'v':
      return 2;
    case U'0':
    case U'1':
    case U'2':
    case U'3':
    case U'4':
    case U'5':
    case U'6':
    case U'7': {
      std::size_t length = 2;
      while (length < 4 && i + length < body.size() && is_octal(body[i + length])) ++length;
      return length;
    }
    case U'x':
      return hex_escape(body, i, 2);
    case U'u':
      return hex_escape(body, i, 4);
    case U'U':
      return hex_escape(body, i, 8);
    case U'N': {
      if (i + 2 >= body.size() || body[i + 2] != U'{') return 0;
      const std::size_t close = body.find(U'}', i + 3);
      return close == SourceView::npos ? 0 : close + 1 - i;
    }
    default:
      return 0;
  }
}

// The literal whose quotes stand at (line, col) of a text without a byte-order mark.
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
    if (!start || token.line != line || token.col + start->quote_index != col) continue;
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

std::vector<EscapeMark> escape_marks(SourceView body) {
  std::vector<EscapeMark> marks;
  for (std::size_t i = body.find(U'\\'); i != SourceView::npos;) {
    const std::size_t valid = valid_escape_length(body, i);
    const std::size_t length = valid > 0 ? valid : std::min<std::size_t>(2, body.size() - i);
    marks.push_back({i, i + length, valid > 0});
    i = body.find(U'\\', i + length);
  }
  return marks;
}

std::optional<LiteralPlace> find_literal_at(SourceView src, std::size_t line, std::size_t col) {
  try {
    if (src.empty() || src.front() != U'\uFEFF') return find_in(src, line, col);
    // The mark is left out of the analysis; positions on the first line still count it.
    if (line == 1 && col == 0) return std::nullopt;
    std::optional<LiteralPlace> place = find_in(src.substr(1), line, line == 1 ? col - 1 : col);
    if (place) {
      ++place->start;
      ++place->end;
      for (auto& [first, second] : place->body_pieces) {
        ++first;
        ++second;
      }
    }
    return place;
  } catch (...) {
    return std::nullopt;
  }
}

std::vector<EscapeMark> literal_escape_marks(SourceView src, const LiteralPlace& place) {
  SourceText body;
  std::vector<std::size_t> piece_body_start;  // where each piece starts in the body
  for (const auto& [first, second] : place.body_pieces) {
    piece_body_start.push_back(body.size());
    body.append(src.substr(first, second - first));
  }
  std::vector<EscapeMark> marks;
  for (const EscapeMark& mark : escape_marks(body)) {
    for (std::size_t p = 0; p < place.body_pieces.size(); ++p) {
      const std::size_t piece_start = piece_body_start[p];
      const std::size_t piece_end =
          piece_start + place.body_pieces[p].second - place.body_pieces[p].first;
      const std::size_t from = std::max(mark.start, piece_start);
      const std::size_t to = std::min(mark.end, piece_end);
      if (from >= to) continue;
      const std::size_t text_start = place.body_pieces[p].first - piece_start;
      marks.push_back({text_start + from, text_start + to, mark.valid});
    }
  }
  return marks;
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
