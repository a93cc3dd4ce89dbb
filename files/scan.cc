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

namespace ostrivane {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// A path too long to be opened whole (a file deep in a tree) is read through its folders.
SourceView read_for_scan(const std::filesystem::path& path, ReadBuffer& buffer) {
  const std::string& text = path.native();
  if (text.size() < PATH_MAX) return read_text_file(path, buffer);
  const Fd dir = open_parent_of_long_path(text);
  return read_text_file_at(dir.get(), text.substr(text.rfind('/') + 1), path, buffer);
}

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
}

void shift_past_bom(EscapeRepair& repair) {
  for (std::size_t& at : repair.backslashes) at += BOM.size();
}

// The records of a text without a mark with suppressed literals left out, given in order.
void give_without_noqa(SourceView analysed, std::vector<Hit>& hits,
                       std::vector<EscapeRepair>& repairs, const RecordSink& on_hit) {
  if (hits.empty()) return;
  std::vector<Hit> kept = drop_noqa_hits(analysed, hits);
  if (kept.size() != hits.size()) {
    // The escape repairs run parallel to the records: keep those of the records kept.
    std::unordered_set<std::size_t> starts;
    for (const Hit& hit : kept) starts.insert(hit.byte_start);
    std::vector<EscapeRepair> kept_repairs;
    for (std::size_t i = 0; i < hits.size(); ++i) {
      if (starts.count(hits[i].byte_start) != 0) kept_repairs.push_back(std::move(repairs[i]));
    }
    hits = std::move(kept);
    repairs = std::move(kept_repairs);
  }
  for (std::size_t i = 0; i < hits.size(); ++i) on_hit(hits[i], repairs[i]);
}

}  // namespace

Hit read_error_hit(std::string reason) {
  Hit hit;
  hit.status = STATUS_READ_ERROR;
  set_owned_reason(hit, std::move(reason));
  return hit;
}

void find_triple_strings_in_file(SourceView text, const RecordSink& on_hit,
                                 const ScanOptions& options) {
  const bool bom = text.starts_with(BOM);
  const SourceView analysed = bom ? text.substr(BOM.size()) : text;
  const RecordSink shifted = [&](Hit& hit, EscapeRepair& repair) {
    shift_past_bom(hit);
    shift_past_bom(repair);
    on_hit(hit, repair);
  };
  const RecordSink& give = bom ? shifted : on_hit;
  if (options.noqa) {
    // Suppression reads the comments after a literal: the records are kept until then.
    std::vector<EscapeRepair> repairs;
    std::vector<Hit> hits = find_triple_strings(analysed, repairs);
    give_without_noqa(analysed, hits, repairs, give);
    return;
  }
  find_triple_strings(analysed, give);
}

void find_triple_strings_in_file(SourceView text, const std::function<void(Hit&)>& on_hit,
                                 const ScanOptions& options) {
  find_triple_strings_in_file(
      text, [&](Hit& hit, EscapeRepair&) { on_hit(hit); }, options);
}

std::vector<Hit> find_triple_strings_in_file(SourceView text, std::vector<EscapeRepair>& repairs,
                                             const ScanOptions& options) {
  repairs.clear();
  std::vector<Hit> hits;
  find_triple_strings_in_file(
      text,
      [&](Hit& hit, EscapeRepair& repair) {
        hits.push_back(std::move(hit));
        repairs.push_back(std::move(repair));
      },
      options);
  return hits;
}

std::vector<Hit> find_triple_strings_in_file(SourceView text, const ScanOptions& options) {
  std::vector<Hit> hits;
  find_triple_strings_in_file(
      text, [&](Hit& hit) { hits.push_back(std::move(hit)); }, options);
  return hits;
}

void scan_file(const std::filesystem::path& path, ReadBuffer& buffer,
               const std::function<void(Hit&)>& on_hit, const ScanOptions& options) {
  bool reported = false;  // a failure of on_hit itself is not a failure to read
  std::exception_ptr error;
  try {
    const SourceView text = read_for_scan(path, buffer);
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
