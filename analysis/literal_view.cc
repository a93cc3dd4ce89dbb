// Locating one literal in its text and marking the backslash escapes of its body.
#include "analysis/literal_view.h"

#include "analysis/escapes.h"
#include "analysis/string_finder.h"
#include "analysis/tokenizer.h"
#include "analysis/utf8.h"

namespace ostrivane {
namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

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
    case '\n':
    case '\\':
    case '\'':
    case '"':
    case 'a':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
    case 'v':
      return 2;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7': {
      std::size_t length = 2;
      while (length < 4 && i + length < body.size() && is_octal(body[i + length])) ++length;
      return length;
    }
    case 'x':
      return hex_escape(body, i, 2);
    case 'u':
      return hex_escape(body, i, 4);
    case 'U':
      return hex_escape(body, i, 8);
    case 'N': {
      if (i + 2 >= body.size() || body[i + 2] != '{') return 0;
      const std::size_t close = body.find('}', i + 3);
      return close == SourceView::npos ? 0 : close + 1 - i;
    }
    default:
      return 0;
  }
}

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

std::vector<EscapeMark> escape_marks(SourceView body) {
  std::vector<EscapeMark> marks;
  for (std::size_t i = body.find('\\'); i != SourceView::npos;) {
    const std::size_t valid = valid_escape_length(body, i);
    // An invalid escape covers the backslash and the whole character after it (any bytes that
    // are not UTF-8 count one each).
    std::size_t length = valid;
    if (valid == 0) {
      length = 1;
      if (i + 1 < body.size()) length += std::max<std::size_t>(1, utf8_length_at(body, i + 1));
    }
    marks.push_back({i, i + length, valid > 0});
    i = body.find('\\', i + length);
  }
  return marks;
}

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
