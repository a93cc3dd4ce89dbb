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

constexpr std::size_t NO_COLLECTION = static_cast<std::size_t>(-1);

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
  // An f-string being collected: its collection; a field in the literal text of one: that
  // collection; otherwise NO_COLLECTION.
  std::size_t collection = NO_COLLECTION;
};

// An f-string whose literal sections are gathered from its FSTRING_START to its FSTRING_END,
// to be judged as a whole then.
struct Collection {
  Token start;
  CodePointPlace place;  // of its first prefix letter, counted when it opened
  std::string prefix;
  std::size_t quote_index = 0;
  std::string_view quotes;
  std::size_t first_record = 0;  // the number of the first record made inside it
  std::vector<Range> sections;
  Range tail{0, 0};               // the section right before the closing quotes, if any
  std::vector<Range> raw_nested;  // raw literals inside its replacement fields
};

// An open f-string: the index of its collection, or NO_COLLECTION when it is not judged; where
// it starts and whether it is raw.
struct OpenFString {
  std::size_t collection;
  std::size_t start;
  bool raw;
};

// Walks tokens one at a time. A judged f-string is collected from its FSTRING_START to the
// matching FSTRING_END. With every string literal, each literal is judged, those inside
// replacement fields too; otherwise only triple-quoted ones, and nothing inside a collected
// f-string is examined on its own. Records wait in order
// until nothing can change them: those made inside an f-string until the outermost one closes,
// since a later `=` of a field can still change them, and with noqa each until the line of its
// closing quotes has ended. Then they go to take.
struct Walk {
  Walk(SourceView text, FindOptions options, const RecordTake& take)
      : src(text),
        counter(text),
        noqa(options.noqa),
        details(options.details),
        all_strings(options.all_strings),
        take(take) {}

  SourceView src;
  CodePointCounter counter;
  bool noqa;
  bool details;  // give each record's place and escape marks
  bool all_strings;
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

  std::vector<OpenFString> open_fstrings;
  // The collections of the judged f-strings open now: the first `collecting` of them, the rest
  // kept for their memory.
  std::vector<Collection> collections;
  std::size_t collecting = 0;

  SourceView view(const Range& r) const { return src.substr(r.start, r.end - r.start); }

  // The line of a string token's closing quotes.
  std::uint32_t closing_line_of(const Token& token) const {
    const SourceView text = token_text(src, token);
    return token.line + static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
  }

  // Where a token starts in code points. Tokens carry their start, so no line table is needed;
  // positions are counted forward from the last one asked for, in token order.
  CodePointPlace place_of(const Token& token) {
    return counter.at(token.start, token.start - token.col);
  }

  // Judges one literal and queues its record. `start` is the token that holds the prefix, at
  // `place`; the prefix and the opening quotes stand on its line. raw_nested is the raw
  // literals inside an f-string's fields.
  void report(const Token& start, CodePointPlace place, std::size_t end, std::uint32_t closing_line,
              std::string_view prefix, std::size_t quote_index, std::string_view quotes,
              const Range* literal, std::size_t count, Range last, bool fstring,
              const std::vector<Range>* raw_nested = nullptr, bool template_string = false) {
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
    Hit hit = hit_for(verdict, place.index, start.start, start.line, place.col + quote_index,
                      prefix, quote_index, fstring);
    hit.quotes = quotes;
    hit.warns = escapes.warns;
    // Its end, after the closing quotes, on their line: a line that starts inside the literal
    // when it spans lines.
    const std::size_t end_line_start =
        closing_line == start.line ? start.start - start.col : src.rfind('\n', end - 1) + 1;
    hit.end_line = closing_line;
    hit.end_col = counter.at(end, end_line_start).col;
    EscapeRepair repair;
    if (verdict.status == STATUS_REVIEW && escapes.warns) {
      // Inside a template string's fields a doubled backslash could change expression text.
      repair.refusal = template_string ? TEMPLATE_REFUSAL : escape_refusal(escapes);
      if (repair.refusal.empty() && raw_nested != nullptr &&
          doubles_in_raw_field(literal, count, *raw_nested)) {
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
  bool doubles_in_raw_field(const Range* literal, std::size_t count,
                            const std::vector<Range>& raw_nested) const {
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

  // The text of a self-documenting field of a collected f-string, [start, end), is a section
  // of its own: Python prints it decoded as literal text. As CPython's tokenizer does, every
  // '#' starts a comment that is left out up to the line end (kept).
  void add_field_text(std::vector<Range>& sections, std::size_t start, std::size_t end) {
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
        const std::size_t collection = top.field ? NO_COLLECTION : top.collection;
        frames.push_back(Frame{true, true, 0, queue.next_number(), token.end, false, collection});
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
      if ((c == '}' || c == ':' || c == '!') && top.self_documenting) {
        // A literal after the = (text Python rejects, but a repair must still keep it) is
        // part of the printed text too.
        mark_self_documenting(top.first_held);
        if (top.collection != NO_COLLECTION) {
          add_field_text(collections[top.collection].sections, top.expr_start, token.start);
        }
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
    bool own_text = false;  // a section of the innermost open f-string
    switch (token.kind) {
      case TokenKind::STRING:
        string_token(token);
        break;
      case TokenKind::FSTRING_START:
        open_fstring(token);
        break;
      case TokenKind::FSTRING_MIDDLE:
        own_text = fstring_middle(token);
        break;
      case TokenKind::FSTRING_END:
        close_fstring(token);
        break;
      default:
        break;
    }
    // Any other token comes between its sections: a replacement field.
    if (!own_text && !open_fstrings.empty() && open_fstrings.back().collection != NO_COLLECTION) {
      collections[open_fstrings.back().collection].tail = Range{token.end, token.end};
    }
    note_previous(token);
    if (!queue.waiting.empty()) give();
  }

  // Whether a literal with these quotes is judged where it stands.
  bool judged(std::string_view quotes) const {
    return all_strings || (quotes.size() == 3 && collecting == 0);
  }

  void string_token(const Token& token) {
    // Without every literal, most strings cannot be triple-quoted: look at the text only when
    // it can be.
    if (!all_strings && (collecting > 0 || token.end - token.start < 6)) {
      if (collecting > 0 && is_raw(token)) add_raw_nested(Range{token.start, token.end});
      return;
    }
    const SourceView text = token_text(src, token);
    // Most literals hold no backslash: without one, only a bytes literal gets a record.
    if (collecting == 0 && text.find('\\') == SourceView::npos &&
        !has_prefix_letter(string_prefix(text), 'b')) {
      return;
    }
    const auto parts = split_string_token(text);
    if (!parts) return;
    if (collecting > 0 && has_prefix_letter(parts->prefix, 'r')) {
      add_raw_nested(Range{token.start, token.end});
    }
    if (!judged(parts->quote) || !taking) return;
    const std::size_t body_start = token.start + parts->quote_index + parts->quote.size();
    const Range body{body_start, body_start + parts->body.size()};
    const std::string_view quotes = quotes_named(parts->quote);
    if (parts->quote_index == 0 && previous_kind == TokenKind::NAME && name_end == token.start &&
        is_template_prefix(src.substr(name_start, name_end - name_start))) {
      // The name ends where the string starts: on its line, its width before it.
      const Token name{TokenKind::NAME, name_start, name_end, token.line,
                       token.col - (token.start - name_start)};
      const SourceView prefix = token_text(src, name);
      report(name, place_of(name), token.end, closing_line_of(token), prefix, prefix.size(), quotes,
             &body, 1, body, false, nullptr, true);
    } else {
      report(token, place_of(token), token.end, closing_line_of(token), parts->prefix,
             parts->quote_index, quotes, &body, 1, body, false);
    }
  }

  // A raw literal inside the fields of every f-string being collected.
  void add_raw_nested(Range raw) {
    for (std::size_t k = 0; k < collecting; ++k) collections[k].raw_nested.push_back(raw);
  }

  void open_fstring(const Token& token) {
    const bool raw = is_raw(token);
    std::size_t collection = NO_COLLECTION;
    const auto start = split_string_start(token_text(src, token));
    if (start && judged(start->quote)) {
      collection = collecting++;
      if (collection == collections.size()) collections.emplace_back();
      Collection& c = collections[collection];
      c.start = token;
      c.place = taking ? place_of(token) : CodePointPlace{0, 0};
      c.prefix = start->prefix;
      c.quote_index = start->quote_index;
      c.quotes = quotes_named(start->quote);
      c.first_record = queue.next_number();
      c.sections.clear();
      c.raw_nested.clear();
      frames.back().collection = collection;
    }
    open_fstrings.push_back(OpenFString{collection, token.start, raw});
  }

  // Text of the innermost open f-string itself, or of a format spec of one of its fields: a
  // section when that f-string is collected (then true).
  bool fstring_middle(const Token& token) {
    if (open_fstrings.empty() || open_fstrings.back().collection == NO_COLLECTION) return false;
    Collection& c = collections[open_fstrings.back().collection];
    const bool spec = !frames.empty() && frames.back().field;
    c.sections.push_back(
        Range{token.start, token.end, spec ? SectionKind::format_spec : SectionKind::text});
    c.tail = c.sections.back();
    return true;
  }

  void close_fstring(const Token& token) {
    if (open_fstrings.empty()) return;
    const OpenFString closed = open_fstrings.back();
    open_fstrings.pop_back();
    if (closed.collection != NO_COLLECTION) {
      Collection& c = collections[closed.collection];
      --collecting;
      if (taking) {
        report(c.start, c.place, token.end, token.line, c.prefix, c.quote_index, c.quotes,
               c.sections.data(), c.sections.size(), c.tail, true, &c.raw_nested);
        // Records of the literals inside its fields were made before its own.
        queue.order_from(c.first_record);
      }
    }
    if (closed.raw && collecting > 0) add_raw_nested(Range{closed.start, token.end});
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
