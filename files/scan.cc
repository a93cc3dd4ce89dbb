// Scanning one file, turning every failure into a single "read-error" record.
#include "files/scan.h"

#include <exception>
#include <string>
#include <string_view>

#include "analysis/string_finder.h"
#include "files/file_site.h"
#include "files/path_text.h"
#include "files/source_encoding.h"

namespace ostrivane {
namespace {

// The folder of roots whose path the file's path continues (the longest such), or none.
const FolderRoot* root_of(const std::filesystem::path& path, const ScanOptions& options) {
  const FolderRoot* found = nullptr;
  for (const std::shared_ptr<const FolderRoot>& root : options.roots) {
    if (root && path_below(path_text(path), *root) &&
        (found == nullptr || path_text(root->path).size() > path_text(found->path).size())) {
      found = root.get();
    }
  }
  return found;
}

// A file of a folder opened once is read from its descriptor; any other by its path. A path
// too long to be opened whole (a file deep in a tree) is read through its folders.
SourceView read_for_scan(const std::filesystem::path& path, ReadBuffer& buffer,
                         const ScanOptions& options) {
  NativeHandle base = CURRENT_FOLDER;
  std::string text = path_text(path);
  if (const FolderRoot* root = root_of(path, options)) {
    base = root->fd.get();
    text = std::string(*path_below(text, *root));
  }
  if (text.size() <= LONGEST_OPENABLE_PATH) return read_text_file_at(base, text, path, buffer);
  const Fd dir = open_parent_of_long_path(text, base);
  return read_text_file_at(dir.get(), text.substr(text.find_last_of(PATH_SEPARATORS) + 1), path,
                           buffer);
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
                                           std::size_t line, std::size_t col, bool all_strings) {
  std::optional<LiteralLook> found;
  try {
    find_triple_strings(text,
                        [&](Hit& hit, EscapeRepair& repair) {
                          if (found || hit.lexical_failure || hit.line != line || hit.col != col)
                            return;
                          hold_back_if_unrepairable(hit, encoding);
                          found = LiteralLook{std::move(hit), std::move(repair)};
                        },
                        {.details = true, .all_strings = all_strings});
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

void scan_file(const std::filesystem::path& path, ReadBuffer& buffer,
               const std::function<void(Hit&)>& on_hit, const ScanOptions& options) {
  bool reported = false;  // a failure of on_hit itself is not a failure to read
  std::exception_ptr error;
  try {
    const SourceView text = read_for_scan(path, buffer, options);
    find_triple_strings(text,
                        [&](Hit& hit, EscapeRepair&) {
                          reported = true;
                          hold_back_if_unrepairable(hit, buffer.encoding);
                          on_hit(hit);
                        },
                        {.noqa = options.noqa, .all_strings = options.all_strings});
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
    ReadBuffer buffer;
    buffer.bytes.assign(bytes);
    const SourceView text = text_in_buffer(bytes.size(), buffer);
    std::vector<Hit> hits;
    find_triple_strings(text,
                        [&](Hit& hit, EscapeRepair&) {
                          hold_back_if_unrepairable(hit, buffer.encoding);
                          hits.push_back(std::move(hit));
                        },
                        {.noqa = options.noqa, .all_strings = options.all_strings});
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
