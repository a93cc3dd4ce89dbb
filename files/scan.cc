// Scanning one file, turning every failure into a single "read-error" record.
#include "files/scan.h"

#include <exception>

#include "analysis/string_finder.h"
#include "files/text_file.h"

namespace ostrivane {
Hit read_error_hit(std::string reason) {
  Hit hit;
  hit.status = STATUS_READ_ERROR;
  hit.reason = std::move(reason);
  return hit;
}

namespace {

std::vector<Hit> find_in_file(SourceView text, std::vector<EscapeRepair>* repairs) {
  const bool mark = !text.empty() && text.front() == U'\uFEFF';
  const SourceView analysed = mark ? text.substr(1) : text;
  std::vector<Hit> hits =
      repairs != nullptr ? find_triple_strings(analysed, *repairs) : find_triple_strings(analysed);
  if (!mark) return hits;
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

std::vector<Hit> find_triple_strings_in_file(SourceView text) {
  return find_in_file(text, nullptr);
}

std::vector<Hit> find_triple_strings_in_file(SourceView text, std::vector<EscapeRepair>& repairs) {
  return find_in_file(text, &repairs);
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
