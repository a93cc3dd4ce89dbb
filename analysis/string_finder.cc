// Finds the triple-quoted literals of a text: the byte-order mark, and no record before a
// lexical failure.
#include "analysis/string_finder.h"

#include <string>
#include <utility>

#include "analysis/tokenizer.h"

namespace ostrivane {
namespace {

constexpr std::string_view UNCLOSED_PREFIX = "Tokenizer reported a possible unclosed string: ";

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Moves a record found in the text after a byte-order mark to positions that count the mark.
// The tokenizer's failure record keeps its zero positions; only its column moves. The mark is
// one character of three bytes.
void shift_past_bom(Hit& hit) {
  if (!hit.lexical_failure) {
    ++hit.token_start;
    ++hit.index;
    hit.byte_start += BOM.size();
    hit.byte_index += BOM.size();
  }
  if (hit.line == 1) ++hit.col;
  if (hit.end_line == 1) ++hit.end_col;
}

void shift_past_bom(EscapeRepair& repair) {
  for (std::size_t& at : repair.backslashes) at += BOM.size();
  if (repair.end == 0) return;  // no details
  repair.start += BOM.size();
  repair.end += BOM.size();
  for (EscapeMark& mark : repair.marks) {
    mark.start += BOM.size();
    mark.end += BOM.size();
  }
}

Hit lexical_failure_hit(const LexicalError& error) {
  // Nothing found before the failure is kept: the text as a whole needs a person.
  Hit hit;
  hit.line = error.line;
  hit.col = error.col;
  hit.status = STATUS_REVIEW;
  set_owned_reason(hit,
                   std::string(UNCLOSED_PREFIX) +
                       (error.message.empty() ? std::string("Tokenize error") : error.message));
  hit.lexical_failure = true;
  return hit;
}

// find_triple_strings of a text without a byte-order mark.
void find_records(SourceView src, const RecordSink& on_hit, FindOptions options) {
  std::vector<std::pair<Hit, EscapeRepair>> held;
  bool overflow = false;
  try {
    walk_literals(src, options, [&](Hit& hit, EscapeRepair& repair) {
      if (held.size() == HELD_HITS) {
        overflow = true;
        return false;  // from here on only check that the text tokenizes
      }
      held.emplace_back(std::move(hit), std::move(repair));
      return true;
    });
  } catch (const LexicalError& error) {
    Hit hit = lexical_failure_hit(error);
    EscapeRepair none;
    on_hit(hit, none);
    return;
  }
  if (!overflow) {
    for (auto& [hit, repair] : held) on_hit(hit, repair);
    return;
  }
  // The whole text tokenizes: walk it again, giving every record as it is found.
  held.clear();
  held.shrink_to_fit();
  walk_literals(src, options, [&](Hit& hit, EscapeRepair& repair) {
    on_hit(hit, repair);
    return true;
  });
}

}  // namespace

void find_triple_strings(SourceView src, const RecordSink& on_hit, FindOptions options) {
  if (!src.starts_with(BOM)) {
    find_records(src, on_hit, options);
    return;
  }
  // Python leaves a byte-order mark out before it reads the text; the tokenizer would read it
  // as part of a name (\uFEFFr"""...""" as a name and a literal without prefix). The records'
  // positions still count it.
  find_records(
      src.substr(BOM.size()),
      [&](Hit& hit, EscapeRepair& repair) {
        shift_past_bom(hit);
        shift_past_bom(repair);
        on_hit(hit, repair);
      },
      options);
}

std::vector<Hit> find_triple_strings(SourceView src) {
  std::vector<Hit> hits;
  find_triple_strings(src, [&](Hit& hit, EscapeRepair&) { hits.push_back(std::move(hit)); });
  return hits;
}

}  // namespace ostrivane
