// Scanning one file, turning every failure into a single "read-error" record.
#include "files/scan.h"

#include <exception>
#include <string>
#include <string_view>

#include "analysis/noqa.h"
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

std::vector<Hit> find_triple_strings_in_file(SourceView text, const ScanOptions& options) {
  const bool bom = !text.empty() && text.front() == U'\uFEFF';
  const SourceView analysed = bom ? text.substr(1) : text;
  std::vector<Hit> hits = find_triple_strings(analysed);
  if (options.noqa) hits = drop_noqa_hits(analysed, std::move(hits));
  if (!bom) return hits;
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

std::vector<Hit> scan_file(const std::filesystem::path& path, const ScanOptions& options) {
  try {
    const TextFile file = read_text_file(path);
    return find_triple_strings_in_file(file.text, options);
  } catch (const std::exception& e) {
    return {read_error_hit(e.what())};
  } catch (...) {
    return {read_error_hit("unknown failure while scanning " + display_path(path))};
  }
}

std::vector<Hit> scan_bytes(std::string_view bytes, std::string_view name,
                            const ScanOptions& options) {
  try {
    return find_triple_strings_in_file(decode_source(bytes).text, options);
  } catch (const std::exception& e) {
    return {read_error_hit(e.what())};
  } catch (...) {
    return {read_error_hit("unknown failure while scanning " + std::string(name))};
  }
}

}  // namespace ostrivane
