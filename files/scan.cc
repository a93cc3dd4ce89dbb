// Scanning one file, turning every failure into a single "read-error" record.
#include "files/scan.h"

#include <exception>
#include <string_view>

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

void find_triple_strings_in_file(SourceView text, const std::function<void(Hit&)>& on_hit) {
  if (!text.starts_with(BOM)) {
    find_triple_strings(text, on_hit);
    return;
  }
  find_triple_strings(text.substr(BOM.size()), [&](Hit& hit) {
    // The tokenizer's failure record keeps its zero positions; only its column moves. The
    // mark is one character of three bytes.
    if (!hit.reason.starts_with(LEXICAL_FAILURE_PREFIX)) {
      ++hit.token_start;
      ++hit.index;
      hit.byte_start += BOM.size();
      hit.byte_index += BOM.size();
    }
    if (hit.line == 1) ++hit.col;
    on_hit(hit);
  });
}

std::vector<Hit> find_triple_strings_in_file(SourceView text) {
  std::vector<Hit> hits;
  find_triple_strings_in_file(text, [&](Hit& hit) { hits.push_back(std::move(hit)); });
  return hits;
}

void scan_file(const std::filesystem::path& path, ReadBuffer& buffer,
               const std::function<void(Hit&)>& on_hit) {
  bool reported = false;  // a failure of on_hit itself is not a failure to read
  std::exception_ptr error;
  try {
    const SourceView text = read_text_file(path, buffer);
    find_triple_strings_in_file(text, [&](Hit& hit) {
      reported = true;
      on_hit(hit);
    });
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

std::vector<Hit> scan_file(const std::filesystem::path& path) {
  thread_local ReadBuffer buffer;
  std::vector<Hit> hits;
  scan_file(path, buffer, [&](Hit& hit) { hits.push_back(std::move(hit)); });
  return hits;
}

}  // namespace ostrivane
