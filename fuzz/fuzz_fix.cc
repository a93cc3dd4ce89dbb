// Fuzz target: the repairs of fix_file. Every "fixable" repair is applied to the text; the
// result must tokenize exactly as before except for the r in each repaired literal, and
// scanning it again must find nothing fixable. The escape repairs of --escape-invalid are
// checked the same way on their own. The same repairs made on the bytes, both kinds together,
// must read back as the repaired text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/finder_oracles.h"
#include "analysis/hit.h"
#include "analysis/string_finder.h"
#include "analysis/tokenizer.h"
#include "analysis/utf8.h"
#include "files/repair.h"
#include "files/scan.h"
#include "files/source_encoding.h"
#include "fuzz/fuzz_support.h"

namespace ostrivane::fuzz {
namespace {

// One repair as the literal sees it: [from, to) of the original text becomes "r". A
// template-string prefix is a NAME token of its own, which gets the r at its end.
struct Edit {
  std::size_t from;
  std::size_t to;
  bool template_prefix;
};

Edit edit_of(const Hit& h, std::size_t shift) {
  const bool u_prefix = h.prefix == "u" || h.prefix == "U";
  const bool template_prefix = !h.prefix.empty() && (h.prefix[0] == 't' || h.prefix[0] == 'T');
  return u_prefix ? Edit{h.byte_start - shift, h.byte_index - shift, false}
                  : Edit{h.byte_index - shift, h.byte_index - shift, template_prefix};
}

// The text the token holding an edit must have after the repair.
SourceText edited(SourceView text, std::size_t token_start, const Edit& e) {
  SourceText out(text.substr(0, e.from - token_start));
  out += 'r';
  out += text.substr(e.to - token_start);
  return out;
}

// Triple-quoted f-strings whose source holds \N{ : in a non-raw f-string its brace is literal
// text, in a raw one it opens a field, so the r changes the tokens. Such a body is "fixable"
// only when the \N{ is never closed (\N followed by anything but {name} is an unrecognised
// escape by the escape rules), and then the text is not valid Python before the repair either
// (malformed \N character escape). These repairs are left out of the check.
std::vector<std::size_t> fstrings_with_named_escape(SourceView src,
                                                    const std::vector<Token>& tokens) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != TokenKind::FSTRING_START) continue;
    int depth = 0;
    std::size_t j = i;
    for (; j < tokens.size(); ++j) {
      if (tokens[j].kind == TokenKind::FSTRING_START) ++depth;
      if (tokens[j].kind == TokenKind::FSTRING_END && --depth == 0) break;
    }
    const std::size_t end = j < tokens.size() ? tokens[j].start : src.size();
    if (src.substr(tokens[i].end, end - tokens[i].end).find("\\N{") != SourceView::npos)
      starts.push_back(tokens[i].start);
  }
  return starts;
}

// A file's text as the analysis reads it: without a byte-order mark at its start.
SourceView analysed(SourceView text) {
  return text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
}

void check_repair(SourceView src, const std::vector<Hit>& hits, bool all_strings) {
  const SourceView view = analysed(src);
  const std::size_t shift = src.size() - view.size();
  std::vector<Token> before;
  try {
    before = tokenize(view);
  } catch (const std::exception& e) {
    for (const Hit& h : hits)
      if (h.status == "fixable")
        fail(std::string("text with fixable records does not tokenize: ") + e.what(), src);
    return;
  }
  const std::vector<std::size_t> named = fstrings_with_named_escape(view, before);
  std::vector<Hit> fixable;
  std::size_t left_out = 0;
  for (const Hit& h : hits) {
    if (h.status != "fixable") continue;
    if (std::binary_search(named.begin(), named.end(), h.byte_start - shift)) {
      ++left_out;
      continue;
    }
    fixable.push_back(h);
  }
  if (fixable.empty()) return;

  // As fix_file does: from the last literal to the first, so earlier indices stay valid.
  std::sort(fixable.begin(), fixable.end(),
            [](const Hit& a, const Hit& b) { return a.byte_index > b.byte_index; });
  SourceText fixed(src);
  for (const Hit& h : fixable) fixed = apply_fix_to_source(fixed, h);
  const SourceView fixed_view = analysed(fixed);

  std::vector<Token> after;
  try {
    after = tokenize(fixed_view);
  } catch (const std::exception& e) {
    fail(std::string("repaired text does not tokenize: ") + e.what(), fixed);
  }
  if (before.size() != after.size())
    fail("repair changed the number of tokens from " + std::to_string(before.size()) + " to " +
             std::to_string(after.size()),
         fixed);

  std::vector<Edit> edits;
  for (const Hit& h : fixable) edits.push_back(edit_of(h, shift));
  std::sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.from < b.from; });
  std::size_t next_edit = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const Token& b = before[i];
    const Token& a = after[i];
    if (a.kind != b.kind)
      fail("token " + std::to_string(i) + " changed kind from " + token_kind_name(b.kind) + " to " +
               token_kind_name(a.kind),
           fixed);
    const SourceView old_text = token_text(view, b);
    const SourceView new_text = token_text(fixed_view, a);
    // The literal that holds the next edit: a STRING or an FSTRING_START.
    const bool holds_edit = next_edit < edits.size() &&
                            (b.kind == TokenKind::STRING || b.kind == TokenKind::FSTRING_START) &&
                            b.start <= edits[next_edit].from && edits[next_edit].from < b.end;
    const bool names_template = next_edit < edits.size() && edits[next_edit].template_prefix &&
                                b.kind == TokenKind::NAME && b.end == edits[next_edit].from;
    if (names_template) {
      if (new_text != SourceText(old_text) + "r")
        fail("repaired template prefix " + std::to_string(i) + " is not the old one plus r", fixed);
      ++next_edit;
    } else if (holds_edit) {
      if (new_text != edited(old_text, b.start, edits[next_edit]))
        fail("repaired literal " + std::to_string(i) + " is not the old one plus r", fixed);
      ++next_edit;
    } else if (new_text != old_text) {
      fail("token " + std::to_string(i) + " (" + token_kind_name(b.kind) +
               ") changed text though it was not repaired",
           fixed);
    }
  }
  if (next_edit != edits.size()) fail("a repair fell outside every literal token", src);

  std::size_t still_fixable = 0;
  std::vector<EscapeRepair> repairs;
  for (const Hit& h : find_with_repairs(fixed, repairs, {.all_strings = all_strings}))
    if (h.status == "fixable") ++still_fixable;
  if (still_fixable != left_out)
    fail("the repaired text still has " + std::to_string(still_fixable - left_out) +
             " fixable literal(s)",
         fixed);
}

// The text with a second backslash before each position of at.
SourceText with_backslashes_doubled(SourceView src, std::vector<std::size_t> at) {
  std::sort(at.begin(), at.end());
  SourceText out;
  std::size_t copied = 0;
  for (const std::size_t i : at) {
    out.append(src, copied, i - copied);
    out += '\\';
    copied = i;
  }
  out.append(src, copied);
  return out;
}

// The escape repair of fix --escape-invalid: doubling the backslashes it names keeps every
// token's kind and position in the stream, changes only the literals it names, and leaves
// none of them with an invalid escape to repair.
void check_escape_repair(SourceView src, bool all_strings) {
  std::vector<EscapeRepair> repairs;
  std::vector<Hit> hits;
  try {
    hits = find_with_repairs(src, repairs, {.all_strings = all_strings});
  } catch (const IndentationError&) {
    return;
  }
  std::vector<std::size_t> backslashes;
  for (const EscapeRepair& r : repairs) {
    if (!r.backslashes.empty() && !r.refusal.empty()) fail("a repair with a refusal", src);
    backslashes.insert(backslashes.end(), r.backslashes.begin(), r.backslashes.end());
  }
  if (backslashes.empty()) return;
  for (const std::size_t at : backslashes)
    if (at >= src.size() || src[at] != '\\') fail("an escape repair not at a backslash", src);
  const SourceText fixed = with_backslashes_doubled(src, backslashes);
  std::vector<Token> before;
  std::vector<Token> after;
  try {
    before = tokenize(analysed(src));
    after = tokenize(analysed(fixed));
  } catch (const std::exception& e) {
    fail(std::string("text with escape repairs does not tokenize: ") + e.what(), fixed);
  }
  if (before.size() != after.size()) fail("an escape repair changed the number of tokens", fixed);
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i].kind != after[i].kind || before[i].line != after[i].line)
      fail("an escape repair changed token " + std::to_string(i), fixed);
  }
  std::vector<EscapeRepair> again;
  find_with_repairs(fixed, again, {.all_strings = all_strings});
  for (const EscapeRepair& r : again)
    if (!r.backslashes.empty()) fail("an escape repair left an invalid escape to repair", fixed);
}

// The repair of the bytes (what fix_file writes), with --escape-invalid, must be the repair of
// the text, with the bytes' own line ends: reading the repaired bytes gives the text with
// every "fixable" repair made and every escape repair's backslashes doubled.
void check_byte_repair(std::string_view bytes, SourceView src, const SourceEncoding& encoding,
                       bool all_strings) {
  std::vector<EscapeRepair> repairs;
  const std::vector<Hit> hits = find_with_repairs(src, repairs, {.all_strings = all_strings});
  // Applied from the end backwards, so that each position is still that of the text as read.
  struct Change {
    std::size_t at;
    const Hit* fix;  // a "fixable" literal, or nothing for a backslash to double at `at`
  };
  std::vector<Change> changes;
  std::size_t fixable = 0;
  std::size_t escaped = 0;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (hits[i].status == "fixable") {
      changes.push_back({hits[i].byte_start, &hits[i]});
      ++fixable;
    } else if (!repairs[i].backslashes.empty()) {
      for (const std::size_t at : repairs[i].backslashes) changes.push_back({at, nullptr});
      ++escaped;
    }
  }
  std::stable_sort(changes.begin(), changes.end(),
                   [](const Change& a, const Change& b) { return a.at > b.at; });
  SourceText fixed(src);
  for (const Change& c : changes) {
    if (c.fix) {
      fixed = apply_fix_to_source(fixed, *c.fix);
    } else {
      fixed.insert(c.at, 1, '\\');
    }
  }
  const BytesRepair repair = plan_repair(bytes, {.all_strings = all_strings}, true);
  if (repair.counts.raw_prefix != fixable || repair.counts.escaped != escaped)
    fail("the repair of the bytes counts " + std::to_string(repair.counts.raw_prefix) + " r and " +
             std::to_string(repair.counts.escaped) + " escaped, the text has " +
             std::to_string(fixable) + " and " + std::to_string(escaped),
         src);
  const std::string after = apply_edits(bytes, repair.edits);
  if (source_from_bytes(encoding.utf8 ? after : decode_source(after, encoding)) != fixed)
    fail("the repair of the bytes differs from the repair of the text", fixed);
}

}  // namespace
}  // namespace ostrivane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrivane;
  const fuzz::Input input = fuzz::read_input(data, size);
  // A file is read in the encoding it declares; one Python refuses is neither read nor repaired.
  SourceEncoding encoding;
  SourceText decoded;
  try {
    encoding = source_encoding(input.bytes);
    if (!encoding.utf8) decoded = source_from_bytes(decode_source(input.bytes, encoding));
  } catch (const EncodingError&) {
    return 0;
  }
  if (!encoding.repairable) {
    bool refused = false;
    try {
      plan_repair(input.bytes);
    } catch (const NotRepairableError&) {
      refused = true;
    } catch (const IndentationError&) {
      refused = true;
    }
    fuzz::check(refused, "a file in " + encoding.codec + " was planned for repair", input.text);
    return 0;
  }
  const SourceText& src = encoding.utf8 ? input.text : decoded;
  // Triple-quoted literals only, then every string literal.
  for (const bool all_strings : {false, true}) {
    std::vector<Hit> hits;
    std::vector<EscapeRepair> repairs;
    try {
      hits =
          find_with_repairs(src, repairs, {.all_strings = all_strings});  // what fix_file analyses
    } catch (const IndentationError&) {
      return 0;  // fix_file fails on such a file and writes nothing
    }
    fuzz::check_repair(src, hits, all_strings);
    fuzz::check_escape_repair(src, all_strings);
    if (!encoding.utf8 || is_valid_utf8(input.bytes)) {
      fuzz::check_byte_repair(input.bytes, src, encoding, all_strings);
    }
  }
  return 0;
}
