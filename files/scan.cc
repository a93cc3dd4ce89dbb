// Scanning one file, turning every failure into a single "read-error" record.
#include "files/scan.h"

#include <exception>
#include <string>
#include <string_view>

#include "analysis/noqa.h"
#include "analysis/string_finder.h"

namespace ostrivane {
namespace {

constexpr std::string_view LEXICAL_FAILURE_PREFIX =
    "Tokenizer reported a possible unclosed string: ";
constexpr std::string_view BOM = "\xEF\xBB\xBF";

}  // namespace

Hit read_error_hit(std::string reason) {
  Hit hit;
  hit.status = STATUS_READ_ERROR;
  set_owned_reason(hit, std::move(reason));
  return hit;
}

namespace {

// Moves a record found in the text after a byte-order mark to positions that count the mark.
// The tokenizer's failure record keeps its zero positions; only its column moves. The mark is
// one character of three bytes.
void shift_past_bom(Hit& hit) {
  if (!hit.reason.starts_with(LEXICAL_FAILURE_PREFIX)) {
    ++hit.token_start;
    ++hit.index;
    hit.byte_start += BOM.size();
    hit.byte_index += BOM.size();
  }
  if (hit.line == 1) ++hit.col;
}

}  // namespace

void find_triple_strings_in_file(SourceView text, const std::function<void(Hit&)>& on_hit,
                                 const ScanOptions& options) {
  if (options.noqa) {
    for (Hit& hit : find_triple_strings_in_file(text, options)) on_hit(hit);
    return;
  }
  if (!text.starts_with(BOM)) {
    find_triple_strings(text, on_hit);
    return;
  }
  find_triple_strings(text.substr(BOM.size()), [&](Hit& hit) {
    shift_past_bom(hit);
    on_hit(hit);
  });
}

std::vector<Hit> find_triple_strings_in_file(SourceView text, const ScanOptions& options) {
  const bool bom = text.starts_with(BOM);
  const SourceView analysed = bom ? text.substr(BOM.size()) : text;
  std::vector<Hit> hits = find_triple_strings(analysed);
  if (options.noqa) hits = drop_noqa_hits(analysed, std::move(hits));
  if (bom) {
    for (Hit& hit : hits) shift_past_bom(hit);
  }
  return hits;
}

void scan_file(const std::filesystem::path& path, ReadBuffer& buffer,
               const std::function<void(Hit&)>& on_hit, const ScanOptions& options) {
  bool reported = false;  // a failure of on_hit itself is not a failure to read
  std::exception_ptr error;
  try {
    const SourceView text = read_text_file(path, buffer);
    find_triple_strings_in_file(
        text,
        [&](Hit& hit) {
          reported = true;
          on_hit(hit);
        },
        options);
    return;
  } catch (...) {
    if (reported) throw;
    error = std::current_exception();
  }
  Hit failure;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    failure = read_error_hit(e.what());
  } catch (...) {
    failure = read_error_hit("unknown failure while scanning " + display_path(path));
  }
  on_hit(failure);
}

std::vector<Hit> scan_file(const std::filesystem::path& path, const ScanOptions& options) {
  thread_local ReadBuffer buffer;
  std::vector<Hit> hits;
  scan_file(
      path, buffer, [&](Hit& hit) { hits.push_back(std::move(hit)); }, options);
  return hits;
}

std::vector<Hit> scan_bytes(std::string_view bytes, std::string_view name,
                            const ScanOptions& options) {
  try {
    return find_triple_strings_in_file(source_from_bytes(bytes), options);
  } catch (const std::exception& e) {
    return {read_error_hit(e.what())};
  } catch (...) {
    return {read_error_hit("unknown failure while scanning " + std::string(name))};
  }
}

}  // namespace ostrivane
