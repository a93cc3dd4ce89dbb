// Adding the r prefix to a file's fixable literals, with a backup of the text as read.
#include "files/repair.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>

#include "analysis/string_finder.h"
#include "files/atomic_write.h"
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

}  // namespace

SourceText apply_fix_to_source(SourceView src, const Hit& hit) {
  const Edit edit = edit_of(src, hit);
  SourceText result(src);
  result.replace(edit.start, hit.index - edit.start, edit.text);
  return result;
}

FixPlan plan_fix(const std::filesystem::path& path, const FixOptions& options) {
  return plan_fix_text(read_text_file(path), display_path(path), options);
}

FixPlan plan_fix_text(TextFile file, std::string_view name, const FixOptions& options) {
  if (!file.valid_utf8) {
    throw FileError("cannot fix " + std::string(name) +
                    ": not valid UTF-8 (left unchanged so that no bytes are lost)");
  }
  ScanOptions scan;
  scan.noqa = options.noqa;
  std::vector<Hit> fixable = find_triple_strings_in_file(file.text, scan);
  std::erase_if(fixable, [](const Hit& hit) { return hit.status != STATUS_FIXABLE; });
  // The same text as applying each edit from the end backwards, built in one forward pass:
  // editing in place would move the rest of the text once per literal, which is quadratic
  // for a big file with many literals.
  std::stable_sort(fixable.begin(), fixable.end(),
                   [](const Hit& a, const Hit& b) { return a.index < b.index; });

  FixPlan plan;
  plan.repaired.reserve(file.text.size() + 2 * fixable.size());
  std::size_t copied = 0;
  for (const Hit& hit : fixable) {
    const Edit edit = edit_of(file.text, hit);
    if (edit.start < copied) throw std::out_of_range("repair positions overlap");
    plan.repaired.append(file.text, copied, edit.start - copied);
    plan.repaired.append(edit.text);
    copied = hit.index;
  }
  plan.repaired.append(file.text, copied);
  plan.original = std::move(file.text);
  plan.count = fixable.size();
  return plan;
}

std::size_t fix_file(const std::filesystem::path& path, const FixOptions& options) {
  const FixPlan plan = plan_fix(path, options);
  if (plan.count == 0) return 0;
  if (!options.backup) {
    write_text_file(path, plan.repaired, LinkMode::follow);
    return plan.count;
  }
  // The backup is as private as the file: a copy of a 0600 file must not be world-readable.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    throw FileError("cannot read " + display_path(path) + ": " + errno_text(errno));
  }
  std::filesystem::path backup = path;
  backup += ".bak";
  write_text_file(backup, plan.original, LinkMode::replace, st.st_mode & 0777);
  write_text_file(path, plan.repaired, LinkMode::follow);
  return plan.count;
}

}  // namespace ostrivane
