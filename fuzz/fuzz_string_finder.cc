// Fuzz target: find_triple_strings on any bytes read as a source file, triple-quoted literals
// only and every string literal. Every record must point at the opening quotes of a literal of
// its kind, in source order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/finder_oracles.h"
#include "analysis/hit.h"
#include "analysis/string_finder.h"
#include "analysis/string_token.h"
#include "analysis/token.h"
#include "analysis/utf8.h"
#include "fuzz/fuzz_support.h"

namespace ostrivane::fuzz {
namespace {

std::string describe(const Hit& h) {
  return std::string(h.status) + " token_start=" + std::to_string(h.token_start) +
         " index=" + std::to_string(h.index) + " @" + std::to_string(h.line) + ":" +
         std::to_string(h.col) + " prefix=" + h.prefix + " reason=" + std::string(h.reason);
}

void check_hits(SourceView src, const std::vector<Hit>& hits, bool all_strings) {
  static constexpr std::string_view UNCLOSED = "Tokenizer reported a possible unclosed string: ";
  if (hits.size() == 1 && hits[0].lexical_failure) {
    const Hit& h = hits[0];
    if (h.status != "review" || h.token_start != 0 || h.index != 0 || !h.prefix.empty())
      fail("malformed tokenizer record: " + describe(h), src);
    return;
  }
  std::size_t prev_index = 0;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const Hit& h = hits[i];
    if (h.status != "fixable" && h.status != "review") fail("bad status: " + describe(h), src);
    if (h.reason.empty() || h.reason.starts_with(UNCLOSED) || h.lexical_failure)
      fail("bad reason: " + describe(h), src);
    if (i > 0 && h.index <= prev_index) fail("records out of order: " + describe(h), src);
    prev_index = h.index;
    if (h.index != h.token_start + h.quote_index || h.quote_index != h.prefix.size() ||
        h.quote_index > 3)
      fail("inconsistent indices: " + describe(h), src);
    if (h.byte_index != h.byte_start + h.quote_index ||
        h.token_start != count_code_points(src.substr(0, h.byte_start)))
      fail("byte offsets do not match the indices: " + describe(h), src);
    const std::size_t at = h.byte_index;
    const std::size_t size = h.quotes.size();
    if ((size != 1 && size != 3) || (!all_strings && size != 3))
      fail("bad quotes: " + describe(h), src);
    if (at + 2 * size > src.size()) fail("literal runs past the text: " + describe(h), src);
    if (src.substr(at, size) != h.quotes)
      fail("byte_index is not at its opening quotes: " + describe(h), src);
    for (std::size_t k = 0; k < h.quote_index; ++k)
      if (src[h.byte_start + k] != h.prefix[k] ||
          !(is_prefix_char(src[h.byte_start + k]) || src[h.byte_start + k] == 't' ||
            src[h.byte_start + k] == 'T'))
        fail("prefix does not match the text: " + describe(h), src);
    const auto [line, col] = line_col_from_index(src, h.index);
    if (h.line != line || h.col != col) fail("line and column do not match: " + describe(h), src);
  }
}

}  // namespace
}  // namespace ostrivane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrivane;
  const SourceText src = fuzz::read_input(data, size).text;
  std::vector<Hit> hits;
  try {
    hits = find_triple_strings(src);
  } catch (const IndentationError&) {
    return 0;  // a failure of another kind: scan_file makes it a "read-error" record
  }
  fuzz::check_hits(src, hits, false);
  // Every string literal: the same rules, every record in source order; the triple-quoted
  // records of the first pass are among them.
  std::vector<Hit> every;
  find_triple_strings(src, [&](Hit& hit, EscapeRepair&) { every.push_back(std::move(hit)); },
                      {.all_strings = true});
  fuzz::check_hits(src, every, true);
  if (every.size() < hits.size()) fuzz::fail("fewer records with every literal", src);
  return 0;
}
