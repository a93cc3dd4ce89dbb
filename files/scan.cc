// Scanning one file, turning every failure into a single "read-error" record.
#include "files/scan.h"

#include <fcntl.h>
#include <limits.h>

#include <exception>
#include <string>
#include <string_view>

#include "analysis/string_finder.h"
#include "files/file_site.h"
#include "files/source_encoding.h"

namespace ostrivane {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// The folder of roots whose path the file's path continues (the longest such), or none.
const FolderRoot* root_of(const std::filesystem::path& path, const ScanOptions& options) {
  const FolderRoot* found = nullptr;
  for (const std::shared_ptr<const FolderRoot>& root : options.roots) {
    if (root && path_below(path.native(), *root) &&
        (found == nullptr || root->path.native().size() > found->path.native().size())) {
      found = root.get();
    }
  }
  return found;
}

// A file of a folder opened once is read from its descriptor; any other by its path. A path
// too long to be opened whole (a file deep in a tree) is read through its folders.
SourceView read_for_scan(const std::filesystem::path& path, ReadBuffer& buffer,
                         const ScanOptions& options) {
  int base = AT_FDCWD;
  std::string text = path.native();
  if (const FolderRoot* root = root_of(path, options)) {
    base = root->fd.get();
    text = std::string(*path_below(path.native(), *root));
  }
  if (text.size() < PATH_MAX) return read_text_file_at(base, text, path, buffer);
  const Fd dir = open_parent_of_long_path(text, base);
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
  if (repair.end == 0) return;  // no details
  repair.start += BOM.size();
  repair.end += BOM.size();
  for (EscapeMark& mark : repair.marks) {
    mark.start += BOM.size();
    mark.end += BOM.size();
  }
}

// In a file whose encoding may read an inserted byte as part of another character, a
// literal that an r would repair is left to a person, with the encoding named.
void hold_back_if_unrepairable(Hit& hit, const SourceEncoding& encoding) {
  if (encoding.repairable || hit.status != STATUS_FIXABLE) return;
  hit.status = STATUS_REVIEW;
  set_owned_reason(hit, "Only invalid/unrecognized escapes found, but the file is encoded in " +
                            encoding.codec +
                            ", where an added r could change other characters; left to a "
                            "person.");
}

}  // namespace

std::optional<LiteralLook> look_at_literal(SourceView text, const SourceEncoding& encoding,
                                           std::size_t line, std::size_t col) {
  std::optional<LiteralLook> found;
  try {
    find_triple_strings_in_file(
        text,
        [&](Hit& hit, EscapeRepair& repair) {
          if (found || hit.lexical_failure || hit.line != line || hit.col != col) return;
          hold_back_if_unrepairable(hit, encoding);
          found = LiteralLook{std::move(hit), std::move(repair)};
        },
        ScanOptions{.noqa = false, .roots = {}, .details = true});
  } catch (...) {
    return std::nullopt;  // the analysis failed: there is nothing to look at
  }
  return found;
}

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
  find_triple_strings(analysed, give, options.noqa, options.details);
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
    const SourceView text = read_for_scan(path, buffer, options);
    find_triple_strings_in_file(
        text,
        [&](Hit& hit) {
          reported = true;
          hold_back_if_unrepairable(hit, buffer.encoding);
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
    const SourceEncoding encoding = source_encoding(bytes);
    std::vector<Hit> hits = find_triple_strings_in_file(
        source_from_bytes(encoding.utf8 ? std::string(bytes) : decode_source(bytes, encoding)),
        options);
    for (Hit& hit : hits) hold_back_if_unrepairable(hit, encoding);
    return hits;
  } catch (const EncodingError& e) {
    return {read_error_hit("cannot read " + std::string(name) + ": " + e.what())};
  } catch (const std::exception& e) {
    return {read_error_hit(e.what())};
  } catch (...) {
    return {read_error_hit("unknown failure while scanning " + std::string(name))};
  }
}

}  // namespace ostrivane
