// Scanning one file, turning every failure into a single "read-error" record.
#include "files/scan.h"

#include <limits.h>

#include <exception>
#include <string>
#include <string_view>

#include "analysis/noqa.h"
#include "analysis/string_finder.h"
#include "files/file_site.h"
#include "files/text_file.h"

namespace ostrivane {
namespace {

constexpr std::string_view LEXICAL_FAILURE_PREFIX =
    "Tokenizer reported a possible unclosed string: ";

// A path too long to be opened whole (a file deep in a tree) is read through its folders.
TextFile read_for_scan(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.size() < PATH_MAX) return read_text_file(path);
  const Fd dir = open_parent_of_long_path(text);
  return read_text_file_at(dir.get(), text.substr(text.rfind('/') + 1), path);
}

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
    const TextFile file = read_for_scan(path);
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
