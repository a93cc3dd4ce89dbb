// Walks the token stream of one text and reports the triple-quoted literals that need a look.
#include "analysis/string_finder.h"

#include <algorithm>

#include "analysis/escapes.h"
#include "analysis/tokenizer.h"

namespace ostrivane {
namespace {

constexpr std::string_view UNCLOSED_PREFIX = "Tokenizer reported a possible unclosed string: ";
constexpr std::string_view FSTRING_NOTE = " F-string literal sections were analyzed.";
constexpr std::string_view TEMPLATE_REFUSAL =
    "A template string: Python 3.12 cannot see its replacement fields, so its backslashes stay "
    "as they are.";

// The record for a literal that is not skipped; line and quote_col are those of its first
// opening quote.
Hit hit_for(const Verdict& verdict, std::size_t token_start, std::size_t line,
            std::size_t quote_col, std::string_view prefix, std::size_t quote_index, bool fstring) {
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

bool has_letter(std::string_view prefix, char lower) {
  return std::any_of(prefix.begin(), prefix.end(),
                     [lower](char c) { return c == lower || c == lower - ('a' - 'A'); });
}

// A Python 3.14 template-string prefix as a 3.12 tokenizer gives it, a NAME: a t or T and at
// most one r or R, in either order.
bool is_template_prefix(SourceView name) {
  if (name.empty() || name.size() > 2) return false;
  int t = 0;
  int r = 0;
  for (const char32_t c : name) {
    if (c == U't' || c == U'T') {
      ++t;
    } else if (c == U'r' || c == U'R') {
      ++r;
    } else {
      return false;
    }
  }
  return t == 1 && r <= 1;
}

// Source range [start, end) of one literal section.
struct Range {
  std::size_t start;
  std::size_t end;
};

// An open f-string or replacement field, for telling whether a literal stands inside the
// expression of a self-documenting field ({expr=}).
struct Frame {
  bool field = false;          // a replacement field; otherwise an f-string's literal text
  bool in_expression = false;  // a field still reading its expression
  int brackets = 0;            // brackets open inside that expression
  std::size_t first_hit = 0;   // records made since the field opened
};

// Walks tokens one at a time. A triple-quoted f-string is collected from its FSTRING_START to
// the matching FSTRING_END; nothing inside it is examined on its own.
struct Walk {
  SourceView src;
  std::vector<Hit> hits;
  std::vector<EscapeRepair>* repairs = nullptr;
  std::vector<Frame> frames;
  Token previous{};
  bool has_previous = false;

  bool collecting = false;
  std::size_t depth = 0;
  Token fstring_start{};
  std::string fstring_prefix;
  std::size_t fstring_quote_index = 0;
  std::vector<Range> sections;
  Range tail{0, 0};  // the section right before the closing quotes, if any

  SourceView view(const Range& r) const { return src.substr(r.start, r.end - r.start); }

  // Tokens carry their start index, so this gives what make_hit gives without a line table:
  // the prefix and the opening quotes stand on the token's first line.
  void report(std::size_t token_start, std::size_t line, std::size_t quote_col,
              std::string_view prefix, std::size_t quote_index, const std::vector<Range>& literal,
              Range last, bool fstring, bool template_string = false) {
    Verdict verdict;
    if (fstring) {
      std::vector<SourceView> views;
      views.reserve(literal.size());
      for (const Range& r : literal) views.push_back(view(r));
      verdict = analyze_sections(prefix, views, view(last));
    } else {
      verdict = analyze_body(prefix, view(literal.front()));
    }
    if (verdict.status == STATUS_SKIP) return;
    EscapeReport escapes;
    const bool bytes = has_letter(prefix, 'b');
    for (const Range& r : literal) check_escapes(view(r), r.start, bytes, escapes);
    finish_escape_report(escapes);
    hits.push_back(hit_for(verdict, token_start, line, quote_col, prefix, quote_index, fstring));
    hits.back().warns = escapes.warns;
    if (repairs == nullptr) return;
    EscapeRepair& repair = repairs->emplace_back();
    if (verdict.status == STATUS_REVIEW && escapes.warns) {
      // Inside a template string's fields a doubled backslash could change expression text.
      repair.refusal = template_string ? TEMPLATE_REFUSAL : escape_refusal(escapes);
      if (repair.refusal.empty()) repair.backslashes = std::move(escapes.invalid);
    }
  }

  // Every record made since first stands inside a self-documenting expression, whose text
  // Python prints as written: neither an r nor a doubled backslash may change it.
  void mark_self_documenting(std::size_t first) {
    for (std::size_t k = first; k < hits.size(); ++k) {
      hits[k].status = std::string(STATUS_REVIEW);
      hits[k].reason = std::string(SELF_DOCUMENTING_REASON);
      if (repairs != nullptr) (*repairs)[k] = EscapeRepair{{}, SELF_DOCUMENTING_REASON};
    }
  }

  void track_fields(const Token& token, SourceView text) {
    if (token.kind == TokenKind::FSTRING_START) {
      frames.push_back(Frame{});
      return;
    }
    if (token.kind == TokenKind::FSTRING_END) {
      if (!frames.empty()) frames.pop_back();
      return;
    }
    if (token.kind != TokenKind::OP || frames.empty() || text.size() != 1) return;
    const char32_t c = text[0];
    Frame& top = frames.back();
    if (!top.field || !top.in_expression) {
      // Literal text or a format spec: { opens a (nested) field, } closes the spec's field.
      if (c == U'{') {
        frames.push_back(Frame{true, true, 0, hits.size()});
      } else if (c == U'}' && top.field) {
        frames.pop_back();
      }
      return;
    }
    if (c == U'(' || c == U'[' || c == U'{') {
      ++top.brackets;
    } else if ((c == U')' || c == U']' || c == U'}') && top.brackets > 0) {
      --top.brackets;
    } else if (top.brackets == 0) {
      if (c == U'}') {
        frames.pop_back();
      } else if (c == U':' || c == U'!') {
        top.in_expression = false;
      } else if (c == U'=') {
        mark_self_documenting(top.first_hit);
      }
    }
  }

  void step(const Token& token) {
    const SourceView text = token_text(src, token);
    track_fields(token, text);
    if (collecting) {
      collect(token);
    } else if (token.kind == TokenKind::STRING) {
      if (auto parts = split_string_token(text)) {
        const std::size_t body_start = token.start + parts->quote_index + 3;
        const Range body{body_start, body_start + parts->body.size()};
        if (parts->quote_index == 0 && has_previous && previous.kind == TokenKind::NAME &&
            previous.end == token.start && is_template_prefix(token_text(src, previous))) {
          std::string prefix;
          for (const char32_t c : token_text(src, previous)) prefix.push_back(static_cast<char>(c));
          report(previous.start, token.line, token.col, prefix, prefix.size(), {body}, body, false,
                 true);
        } else {
          report(token.start, token.line, token.col + parts->quote_index, parts->prefix,
                 parts->quote_index, {body}, body, false);
        }
      }
    } else if (token.kind == TokenKind::FSTRING_START) {
      if (auto start = split_string_start(text)) {
        collecting = true;
        depth = 1;
        fstring_start = token;
        fstring_prefix = std::move(start->prefix);
        fstring_quote_index = start->quote_index;
        sections.clear();
        tail = Range{token.end, token.end};
      }
    }
    previous = token;
    has_previous = true;
  }

  void collect(const Token& token) {
    switch (token.kind) {
      case TokenKind::FSTRING_MIDDLE:
        if (depth == 1) {
          sections.push_back(Range{token.start, token.end});
          tail = sections.back();
          return;
        }
        break;
      case TokenKind::FSTRING_START:
        ++depth;
        break;
      case TokenKind::FSTRING_END:
        if (--depth == 0) {
          collecting = false;
          const Token& s = fstring_start;
          report(s.start, s.line, s.col + fstring_quote_index, fstring_prefix, fstring_quote_index,
                 sections, tail, true);
          return;
        }
        break;
      default:
        break;
    }
    tail = Range{token.end, token.end};  // a replacement field comes between
  }
};

std::vector<Hit> find(SourceView src, std::vector<EscapeRepair>* repairs) {
  Walk walk;
  walk.src = src;
  walk.repairs = repairs;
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
    hit.lexical_failure = true;
    if (repairs != nullptr) repairs->assign(1, EscapeRepair{});
    return {std::move(hit)};
  }
  return std::move(walk.hits);
}

}  // namespace

bool is_prefix_char(char32_t c) {
  switch (c) {
    case U'r':
    case U'R':
    case U'u':
    case U'U':
    case U'b':
    case U'B':
    case U'f':
    case U'F':
      return true;
    default:
      return false;
  }
}

std::vector<Hit> find_triple_strings(SourceView src) { return find(src, nullptr); }

std::vector<Hit> find_triple_strings(SourceView src, std::vector<EscapeRepair>& repairs) {
  repairs.clear();
  return find(src, &repairs);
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
  Hit hit = hit_for(verdict, token_start, line, index - *(after - 1), prefix, quote_index, fstring);
  EscapeReport escapes;
  check_escapes(body, index + 3, has_letter(prefix, 'b'), escapes);
  finish_escape_report(escapes);
  hit.warns = escapes.warns;
  return hit;
}

std::optional<StringStart> split_string_start(SourceView token_text) {
  std::size_t quote_index = 0;
  while (quote_index < token_text.size() && is_prefix_char(token_text[quote_index])) ++quote_index;
  if (quote_index >= token_text.size()) return std::nullopt;
  const char32_t q = token_text[quote_index];
  if (q != U'\'' && q != U'"') return std::nullopt;
  if (token_text.size() < quote_index + 3 || token_text[quote_index + 1] != q ||
      token_text[quote_index + 2] != q)
    return std::nullopt;
  StringStart start;
  for (std::size_t i = 0; i < quote_index; ++i)
    start.prefix.push_back(static_cast<char>(token_text[i]));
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
  const std::size_t line =
      1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), U'\n'));
  const std::size_t last_feed = before.rfind(U'\n');
  const std::size_t col = last_feed == SourceView::npos ? index : index - last_feed - 1;
  return {line, col};
}

}  // namespace ostrivane
