// Adding the r prefix to a file's fixable literals, and on request doubling the backslash of
// invalid escapes, as edits of its bytes, with a backup.
#include "files/repair.h"

#include <algorithm>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <vector>

#include "analysis/utf8.h"
#include "files/file_site.h"
#include "files/scan.h"
#include "files/text_file.h"

namespace ostrivane {
namespace {

bool is_u_prefix(std::string_view prefix) { return prefix == "u" || prefix == "U"; }

// True for a character that an r placed right after it would join to form a longer name.
bool joins_name(char32_t c) {
  return c == U'_' || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
         (c >= U'0' && c <= U'9') || c >= 0x80;
}

// One repair: the characters from start up to hit.index are replaced by text.
struct Edit {
  std::size_t start;
  SourceView text;
};

// A u prefix becomes r; otherwise r goes before the quotes. A literal that stands right after
// a name or keyword (return"""\d""") gets " r", since "returnr" would be a different name. A
// byte-order mark at the start is no such character: Python drops it before reading.
Edit edit_of(SourceView src, const Hit& hit) {
  if (hit.index > src.size() || hit.token_start > hit.index) {
    throw std::out_of_range("repair position outside the text");
  }
  if (is_u_prefix(hit.prefix)) return {hit.token_start, U"r"};
  if (hit.token_start == hit.index && hit.index > 0 && joins_name(src[hit.index - 1]) &&
      !(hit.index == 1 && src[0] == U'\uFEFF')) {
    return {hit.index, U" r"};
  }
  return {hit.index, U"r"};
}

// Byte offsets of code point positions of a file's text (as decode_source gives it) in its
// valid UTF-8 bytes, for positions asked in increasing order.
struct ByteOffsets {
  std::string_view bytes;
  std::size_t position = 0;
  std::size_t offset = 0;

  std::size_t at(std::size_t wanted) {
    while (position < wanted) {
      if (offset >= bytes.size()) throw std::out_of_range("repair position outside the text");
      const auto lead = static_cast<unsigned char>(bytes[offset]);
      if (lead == '\r' && offset + 1 < bytes.size() && bytes[offset + 1] == '\n') {
        offset += 2;  // one line feed of the text
      } else {
        offset += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      }
      ++position;
    }
    return offset;
  }
};

}  // namespace

SourceText apply_fix_to_source(SourceView src, const Hit& hit) {
  const Edit edit = edit_of(src, hit);
  SourceText result(src);
  result.replace(edit.start, hit.index - edit.start, edit.text);
  return result;
}

NotUtf8Error::NotUtf8Error()
    : std::runtime_error("not valid UTF-8 (left unchanged so that no bytes are lost)") {}

BytesRepair plan_repair(std::string_view bytes, const ScanOptions& options, bool escape_invalid) {
  const TextFile file = decode_source(bytes);
  if (!file.valid_utf8) throw NotUtf8Error();
  std::vector<EscapeRepair> escapes;
  std::vector<Hit> hits = find_triple_strings_in_file(file.text, escapes, options);

  // Every edit as positions of the text: the characters from start up to end are replaced.
  struct TextEdit {
    std::size_t start;
    std::size_t end;
    SourceView text;
  };
  std::vector<TextEdit> edits;
  BytesRepair repair;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const Hit& hit = hits[i];
    if (hit.status == STATUS_FIXABLE) {
      const Edit edit = edit_of(file.text, hit);
      edits.push_back({edit.start, hit.index, edit.text});
      ++repair.counts.raw_prefix;
    } else if (escape_invalid && !escapes[i].backslashes.empty()) {
      // A second backslash before the first keeps the value: "\d" is the two characters \d.
      for (const std::size_t at : escapes[i].backslashes) {
        if (at >= file.text.size() || file.text[at] != U'\\') {
          throw std::out_of_range("escape repair position not at a backslash");
        }
        edits.push_back({at, at, U"\\"});
      }
      ++repair.counts.escaped;
    } else if (escape_invalid && !escapes[i].refusal.empty()) {
      repair.left_alone.push_back({hit.line, hit.col, escapes[i].refusal});
    }
  }
  std::stable_sort(edits.begin(), edits.end(),
                   [](const TextEdit& a, const TextEdit& b) { return a.start < b.start; });

  // One forward walk maps the positions (code points of the text with CR LF as one line
  // feed) to offsets of the bytes as they are.
  ByteOffsets offsets{bytes};
  repair.edits.reserve(edits.size());
  for (const TextEdit& edit : edits) {
    const std::size_t start = offsets.at(edit.start);
    const std::size_t end = offsets.at(edit.end);
    repair.edits.push_back({start, end - start, encode_utf8(edit.text)});
  }
  return repair;
}

std::string apply_edits(std::string_view bytes, const std::vector<ByteEdit>& edits) {
  std::size_t size = bytes.size();
  for (const ByteEdit& edit : edits) size += edit.inserted.size();
  std::string out;
  out.reserve(size);
  std::size_t copied = 0;
  for (const ByteEdit& edit : edits) {
    if (edit.offset < copied || edit.offset > bytes.size() ||
        edit.removed > bytes.size() - edit.offset) {
      throw std::out_of_range("repair edits overlap or lie outside the bytes");
    }
    out.append(bytes, copied, edit.offset - copied);
    out += edit.inserted;
    copied = edit.offset + edit.removed;
  }
  out.append(bytes, copied);
  return out;
}

namespace {

// The repaired bytes, the counts and the literals left alone (original left empty), or
// FileError naming the file when the bytes are not UTF-8.
FixPlan plan_of(const std::filesystem::path& path, std::string_view bytes,
                const FixOptions& options) {
  BytesRepair repair;
  try {
    repair = plan_repair(bytes, ScanOptions{options.noqa}, options.escape_invalid);
  } catch (const NotUtf8Error& e) {
    throw FileError("cannot fix " + display_path(path) + ": " + e.what());
  }
  FixPlan plan;
  plan.counts = repair.counts;
  plan.left_alone = std::move(repair.left_alone);
  plan.repaired = apply_edits(bytes, repair.edits);
  return plan;
}

// Set on every repair, not once per process: a child forked after an earlier repair may
// have put the default action back.
void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace

FixPlan plan_fix(const std::filesystem::path& path, const FixOptions& options) {
  const FileSite site = locate_file(path, options.folder);
  FileRead read = read_site(site);
  FixPlan plan = plan_of(path, read.bytes, options);
  plan.original = std::move(read.bytes);
  return plan;
}

FixResult repair_file(const std::filesystem::path& path, const FixOptions& options) {
  ignore_file_size_signal();
  const FileSite site = locate_file(path, options.folder);
  const FileRead read = read_site(site);
  FixPlan plan = plan_of(path, read.bytes, options);
  FixResult result{plan.counts, std::move(plan.left_alone)};
  if (plan.counts.total() == 0) return result;
  check_writable(site);
  check_unchanged(site, read.st);
  std::optional<Backup> backup;
  if (options.backup) backup.emplace(write_backup(site, read));
  if (options.before_replace) options.before_replace();
  try {
    replace_content(
        site, read, plan.repaired, [&] { check_unchanged(site, read.st); },
        backup ? site.backup_shown : std::filesystem::path());
  } catch (const ChangedError&) {
    if (backup) backup->remove();
    throw;
  }
  return result;
}

std::size_t fix_file(const std::filesystem::path& path, const FixOptions& options) {
  return repair_file(path, options).counts.total();
}

}  // namespace ostrivane
