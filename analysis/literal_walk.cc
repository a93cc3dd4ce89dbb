// Walks the token stream of one text and judges its triple-quoted literals.
#include "analysis/literal_walk.h"

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/escapes.h"
#include "analysis/string_token.h"
#include "analysis/tokenizer.h"
#include "analysis/utf8.h"

namespace ostrivane {
namespace {

constexpr std::string_view FSTRING_NOTE = " F-string literal sections were analyzed.";
// The fixable reason of an f-string with its note, as one constant so that no record copies it.
constexpr std::string_view ADD_R_IN_FSTRING =
    "Only invalid/unrecognized escapes found; r prefix can be added. F-string literal sections "
    "were analyzed.";
constexpr std::string_view TEMPLATE_REFUSAL =
    "A template string: Python 3.12 cannot see its replacement fields, so its backslashes stay "
    "as they are.";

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

// Byte range [start, end) of one literal section, and what kind of section it is.
struct Range {
  std::size_t start;
  std::size_t end;
  SectionKind kind = SectionKind::text;
};

constexpr std::string_view REFUSE_RAW_IN_FIELD =
    "The text of a self-documenting field holds a raw literal with an invalid escape; doubling "
    "its backslash would change that literal's value.";

// An open f-string or replacement field, for telling whether a literal stands inside the
// expression of a self-documenting field ({expr=}).
struct Frame {
  bool field = false;             // a replacement field; otherwise an f-string's literal text
  bool in_expression = false;     // a field still reading its expression
  int brackets = 0;               // brackets open inside that expression
  std::size_t first_held = 0;     // the number of the first record made since the field opened
  std::size_t expr_start = 0;     // where its expression starts, right after the {
  bool self_documenting = false;  // an = ends its expression
  bool of_collected = false;      // a field of the f-string being collected, in its text
};

// Walks tokens one at a time. A triple-quoted f-string is collected from its FSTRING_START to
// the matching FSTRING_END; nothing inside it is examined on its own. Records wait in order
// until nothing can change them: those made inside an f-string until the outermost one closes,
// since a later `=` of a field can still change them, and with noqa each until the line of its
// closing quotes has ended. Then they go to take.
struct Walk {
  Walk(SourceView text, FindOptions options, const RecordTake& take)
      : src(text), counter(text), noqa(options.noqa), details(options.details), take(take) {}

  SourceView src;
  CodePointCounter counter;
  bool noqa;
  bool details;  // give each record's place and escape marks
  const RecordTake& take;
  bool taking = true;  // false: only check that the text tokenizes
  std::vector<Frame> frames;
  RecordQueue queue;
  // The previous token's kind, and the place of the last NAME: enough to tell a template prefix
  // right before a string. Tokens are not copied whole: the tokenizer has just written the
  // token in pieces, and a wide load of it right after would wait for those stores to land.
  TokenKind previous_kind = TokenKind::ENDMARKER;
  std::uint32_t name_start = 0;
  std::uint32_t name_end = 0;
  EscapeReport escapes;  // reused from literal to literal

  bool collecting = false;
  Token fstring_start{};
  std::string fstring_prefix;
  std::size_t fstring_quote_index = 0;
  std::vector<Range> sections;
  Range tail{0, 0};                 // the section right before the closing quotes, if any
  std::size_t collected_frame = 0;  // the frame of the f-string being collected
  std::vector<Range> raw_nested;    // raw literals inside its replacement fields
  // The f-strings open inside it (its nesting depth is one more): where each starts, and
  // whether it is raw.
  std::vector<std::pair<std::size_t, bool>> nested_fstrings;

  SourceView view(const Range& r) const { return src.substr(r.start, r.end - r.start); }

  // The line of a string token's closing quotes.
  std::uint32_t closing_line_of(const Token& token) const {
    const SourceView text = token_text(src, token);
    return token.line + static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
  }

  // Tokens carry their start, so no line table is needed: the prefix and the opening quotes
  // stand on the token's first line. Positions in code points
  // are counted forward from the last record's. `start` is the token that holds the prefix.
  void report(const Token& start, std::size_t end, std::uint32_t closing_line,
              std::string_view prefix, std::size_t quote_index, const Range* literal,
              std::size_t count, Range last, bool fstring, bool template_string = false) {
    if (!taking) return;
    Verdict verdict;
    if (fstring) {
      std::vector<Section> views;
      views.reserve(count);
      for (std::size_t k = 0; k < count; ++k) views.push_back({view(literal[k]), literal[k].kind});
      verdict = analyze_sections(prefix, views, view(last));
    } else {
      verdict = analyze_body(prefix, view(literal[0]));
    }
    if (verdict.status == STATUS_SKIP) return;
    escapes.warns = escapes.rejected = escapes.octal_above_377 = escapes.non_ascii_bytes = false;
    escapes.invalid.clear();
    escapes.sequences.clear();
    const bool bytes = has_prefix_letter(prefix, 'b');
    for (std::size_t k = 0; k < count; ++k) {
      check_escapes(view(literal[k]), literal[k].start, bytes, escapes);
    }
    finish_escape_report(escapes);
    const CodePointPlace place = counter.at(start.start, start.start - start.col);
    Hit hit = hit_for(verdict, place.index, start.start, start.line, place.col + quote_index,
                      prefix, quote_index, fstring);
    hit.warns = escapes.warns;
    EscapeRepair repair;
    if (verdict.status == STATUS_REVIEW && escapes.warns) {
      // Inside a template string's fields a doubled backslash could change expression text.
      repair.refusal = template_string ? TEMPLATE_REFUSAL : escape_refusal(escapes);
      if (repair.refusal.empty() && fstring && doubles_in_raw_field(literal, count)) {
        repair.refusal = REFUSE_RAW_IN_FIELD;
      }
      if (repair.refusal.empty()) repair.backslashes = escapes.invalid;
    }
    if (details) {
      repair.start = start.start;
      repair.end = end;
      for (const EscapeReport::Sequence& sequence : escapes.sequences) {
        repair.marks.push_back({sequence.start, sequence.end, !sequence.reported});
      }
    }
    queue.push(std::move(hit), std::move(repair), closing_line, !noqa);
  }

  // Whether an invalid escape of a self-documenting field's text stands inside a raw literal
  // of its expression, where a second backslash would change that literal's value.
  bool doubles_in_raw_field(const Range* literal, std::size_t count) const {
    for (const std::size_t at : escapes.invalid) {
      for (std::size_t k = 0; k < count; ++k) {
        if (literal[k].kind != SectionKind::field_text || at < literal[k].start ||
            at >= literal[k].end) {
          continue;
        }
        for (const Range& raw : raw_nested) {
          if (at >= raw.start && at < raw.end) return true;
        }
      }
    }
    return false;
  }

  // The text of a self-documenting field of the f-string being collected, [start, end), is a
  // section of its own: Python prints it decoded as literal text. As CPython's tokenizer does,
  // every '#' starts a comment that is left out up to the line end (kept).
  void add_field_text(std::size_t start, std::size_t end) {
    std::size_t piece = start;
    for (std::size_t i = start; i < end; ++i) {
      if (src[i] != '#') continue;
      if (i > piece) sections.push_back(Range{piece, i, SectionKind::field_text});
      while (i < end && src[i] != '\n') ++i;
      piece = i;
    }
    if (end > piece) sections.push_back(Range{piece, end, SectionKind::field_text});
  }

  // Every record held since first stands inside a self-documenting expression, whose text
  // Python prints as written: neither an r nor a doubled backslash may change it.
  void mark_self_documenting(std::size_t first) {
    for (std::size_t k = first - queue.given; k < queue.waiting.size(); ++k) {
      Hit& hit = queue.waiting[k].hit;
      hit.status = STATUS_REVIEW;
      hit.reason = SELF_DOCUMENTING_REASON;
      hit.owned_reason.reset();
      queue.waiting[k].repair.backslashes.clear();
      queue.waiting[k].repair.refusal = SELF_DOCUMENTING_REASON;
    }
  }

  // Gives the records at the front that nothing can change any more.
  void give() {
    if (frames.empty() && !queue.give(take)) taking = false;
  }

  void track_fields(const Token& token) {
    if (token.kind == TokenKind::FSTRING_START) {
      frames.push_back(Frame{});
      return;
    }
    if (token.kind == TokenKind::FSTRING_END) {
      if (!frames.empty()) frames.pop_back();
      return;
    }
    if (token.kind != TokenKind::OP || frames.empty() || token.end - token.start != 1) return;
    const char c = src[token.start];
    Frame& top = frames.back();
    if (!top.field || !top.in_expression) {
      // Literal text or a format spec: { opens a (nested) field, } closes the spec's field.
      if (c == '{') {
        const bool of_collected = collecting && !top.field && frames.size() - 1 == collected_frame;
        frames.push_back(Frame{true, true, 0, queue.next_number(), token.end, false, of_collected});
      } else if (c == '}' && top.field) {
        frames.pop_back();
      }
      return;
    }
    if (c == '(' || c == '[' || c == '{') {
      ++top.brackets;
    } else if ((c == ')' || c == ']' || c == '}') && top.brackets > 0) {
      --top.brackets;
    } else if (top.brackets == 0) {
      if ((c == '}' || c == ':' || c == '!') && top.self_documenting && top.of_collected) {
        add_field_text(top.expr_start, token.start);
      }
      if (c == '}') {
        frames.pop_back();
      } else if (c == ':' || c == '!') {
        top.in_expression = false;
      } else if (c == '=') {
        mark_self_documenting(top.first_held);
        top.self_documenting = true;
      }
    }
  }

  void step(const Token& token) {
    // Most tokens are names, operators and line ends outside any f-string with no record
    // waiting: nothing to track, settle, collect or give for them.
    if (frames.empty() && queue.waiting.empty() && token.kind != TokenKind::STRING &&
        token.kind != TokenKind::FSTRING_START) [[likely]] {
      note_previous(token);
      return;
    }
    if (noqa && queue.has_unsettled()) queue.settle(token, src);
    track_fields(token);
    if (collecting) {
      collect(token);
    } else if (token.kind == TokenKind::STRING) {
      // Most strings are not triple-quoted: look at the text only when it can be.
      if (token.end - token.start >= 6) {
        if (auto parts = split_string_token(token_text(src, token))) {
          const std::size_t body_start = token.start + parts->quote_index + 3;
          const Range body{body_start, body_start + parts->body.size()};
          if (parts->quote_index == 0 && previous_kind == TokenKind::NAME &&
              name_end == token.start &&
              is_template_prefix(src.substr(name_start, name_end - name_start))) {
            // The name ends where the string starts: on its line, its width before it.
            const Token name{TokenKind::NAME, name_start, name_end, token.line,
                             token.col - (token.start - name_start)};
            const SourceView prefix = token_text(src, name);
            report(name, token.end, closing_line_of(token), prefix, prefix.size(), &body, 1, body,
                   false, true);
          } else {
            report(token, token.end, closing_line_of(token), parts->prefix, parts->quote_index,
                   &body, 1, body, false);
          }
        }
      }
    } else if (token.kind == TokenKind::FSTRING_START) {
      if (auto start = split_string_start(token_text(src, token))) {
        collecting = true;
        collected_frame = frames.size() - 1;
        raw_nested.clear();
        nested_fstrings.clear();
        fstring_start = token;
        fstring_prefix = std::move(start->prefix);
        fstring_quote_index = start->quote_index;
        sections.clear();
        tail = Range{token.end, token.end};
      }
    }
    note_previous(token);
    if (!queue.waiting.empty()) give();
  }

  void note_previous(const Token& token) {
    previous_kind = token.kind;
    if (token.kind == TokenKind::NAME) {
      name_start = token.start;
      name_end = token.end;
    }
  }

  bool is_raw(const Token& token) const {
    return has_prefix_letter(string_prefix(token_text(src, token)), 'r');
  }

  void collect(const Token& token) {
    switch (token.kind) {
      case TokenKind::FSTRING_MIDDLE:
        if (nested_fstrings.empty()) {
          // Text of the f-string itself, or of a format spec of one of its fields.
          const bool spec = !frames.empty() && frames.back().field;
          sections.push_back(
              Range{token.start, token.end, spec ? SectionKind::format_spec : SectionKind::text});
          tail = sections.back();
          return;
        }
        break;
      case TokenKind::STRING:
        if (is_raw(token)) raw_nested.push_back(Range{token.start, token.end});
        break;
      case TokenKind::FSTRING_START:
        nested_fstrings.emplace_back(token.start, is_raw(token));
        break;
      case TokenKind::FSTRING_END:
        if (nested_fstrings.empty()) {
          collecting = false;
          report(fstring_start, token.end, token.line, fstring_prefix, fstring_quote_index,
                 sections.data(), sections.size(), tail, true);
          return;
        }
        if (nested_fstrings.back().second) {
          raw_nested.push_back(Range{nested_fstrings.back().first, token.end});
        }
        nested_fstrings.pop_back();
        break;
      default:
        break;
    }
    tail = Range{token.end, token.end};  // a replacement field comes between
  }

  void run() {
    Tokenizer tokenizer(src);
    Token token;
    while (tokenizer.next(token)) step(token);
    queue.settle_all();
    frames.clear();
    give();
  }
};

}  // namespace

void walk_literals(SourceView src, FindOptions options, const RecordTake& take) {
  Walk walk(src, options, take);
  walk.run();
}

}  // namespace ostrivane
