// Scanning one file, turning every failure into a single "read-error" record.
#include "files/scan.h"

#include <exception>
#include <string_view>

#include "analysis/string_finder.h"
#include "files/text_file.h"

namespace ostrivane {
namespace {

constexpr std::string_view LEXICAL_FAILURE_PREFIX =
    "Tokenizer reported a possible unclosed string: ";

}  // namespace

Hit read_error_hit(std::string reason) {
  Hit hit;
  hit.status = STATUS_READ_ERROR;
  hit.reason = std::move(reason);
  return hit;
}

std::vector<Hit> find_triple_strings_in_file(SourceView text) {
  if (text.empty() || text.front() != U'\uFEFF') return find_triple_strings(text);
  std::vector<Hit> hits = find_triple_strings(text.substr(1));
  for (Hit& hit : hits) {
    // The tokenizer's failure record keeps its zero positions; only its column moves.
    if (!hit.reason.starts_with(LEXICAL_FAILURE_PREFIX)) {
      ++hit.token_start;
      ++hit.index;
    }
    if (hit.line == 1) ++hit.col;
  }
  return hits;
}

std::vector<Hit> scan_file(const std::filesystem::path& path) {
  try {
    const TextFile file = read_text_file(path);
    return find_triple_strings_in_file(file.text);
  } catch (const std::exception& e) {
    return {read_error_hit(e.what())};
  } catch (...) {
    return {read_error_hit("unknown failure while scanning " + display_path(path))};
  }
}

}  // namespace ostrivane
