// Scanning one file, turning every failure into a single "read-error" record.
#include "files/scan.h"

#include <limits.h>

#include <exception>
#include <string>
#include <string_view>
#include <unordered_set>

#include "analysis/noqa.h"
#include "analysis/string_finder.h"
#include "files/file_site.h"
#include "files/text_file.h"

namespace ostrivane {
namespace {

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

namespace {

std::vector<Hit> find_in_file(SourceView text, const ScanOptions& options,
                              std::vector<EscapeRepair>* repairs) {
  const bool bom = !text.empty() && text.front() == U'\uFEFF';
  const SourceView analysed = bom ? text.substr(1) : text;
  std::vector<Hit> hits =
      repairs != nullptr ? find_triple_strings(analysed, *repairs) : find_triple_strings(analysed);
  if (options.noqa && !hits.empty()) {
    std::vector<Hit> kept = drop_noqa_hits(analysed, hits);
    if (kept.size() != hits.size() && repairs != nullptr) {
      // The escape repairs run parallel to the records: keep those of the records kept.
      std::unordered_set<std::size_t> starts;
      for (const Hit& hit : kept) starts.insert(hit.token_start);
      std::vector<EscapeRepair> kept_repairs;
      for (std::size_t i = 0; i < hits.size(); ++i) {
        if (starts.count(hits[i].token_start) != 0) kept_repairs.push_back((*repairs)[i]);
      }
      *repairs = std::move(kept_repairs);
    }
    hits = std::move(kept);
  }
  if (!bom) return hits;
  for (Hit& hit : hits) {
    // The tokenizer's failure record keeps its zero positions; only its column moves.
    if (!hit.lexical_failure) {
      ++hit.token_start;
      ++hit.index;
    }
    if (hit.line == 1) ++hit.col;
  }
  if (repairs != nullptr) {
    for (EscapeRepair& repair : *repairs) {
      for (std::size_t& at : repair.backslashes) ++at;
    }
  }
  return hits;
}

}  // namespace

std::vector<Hit> find_triple_strings_in_file(SourceView text, const ScanOptions& options) {
  return find_in_file(text, options, nullptr);
}

std::vector<Hit> find_triple_strings_in_file(SourceView text, std::vector<EscapeRepair>& repairs,
                                             const ScanOptions& options) {
  return find_in_file(text, options, &repairs);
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
