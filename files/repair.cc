// Adding the r prefix to a file's fixable literals, with a backup of the text as read.
#include "files/repair.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>

#include "analysis/string_finder.h"
#include "analysis/utf8.h"
#include "files/atomic_write.h"
#include "files/scan.h"
#include "files/text_file.h"

namespace ostrivane {
namespace {

bool is_u_prefix(std::string_view prefix) { return prefix == "u" || prefix == "U"; }

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// True for a byte that an r placed right after it would join to form a longer name (every
// byte of a character past ASCII is 0x80 or more).
bool joins_name(char byte) {
  const auto c = static_cast<unsigned char>(byte);
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c >= 0x80;
}

// One repair: the bytes from start up to hit.byte_index are replaced by text.
struct Edit {
  std::size_t start;
  SourceView text;
};

// A u prefix becomes r; otherwise r goes before the quotes. A literal that stands right after
// a name or keyword (return"""\d""") gets " r", since "returnr" would be a different name. A
// byte-order mark at the start is no such character: Python drops it before reading.
Edit edit_of(SourceView src, const Hit& hit) {
  if (hit.byte_index > src.size() || hit.byte_start > hit.byte_index) {
    throw std::out_of_range("repair position outside the text");
  }
  if (is_u_prefix(hit.prefix)) return {hit.byte_start, "r"};
  if (hit.byte_start == hit.byte_index && hit.byte_index > 0 &&
      joins_name(src[hit.byte_index - 1]) &&
      !(hit.byte_index == BOM.size() && src.starts_with(BOM))) {
    return {hit.byte_index, " r"};
  }
  return {hit.byte_index, "r"};
}

}  // namespace

SourceText apply_fix_to_source(SourceView src, const Hit& hit) {
  const Edit edit = edit_of(src, hit);
  SourceText result(src);
  result.replace(edit.start, hit.byte_index - edit.start, edit.text);
  return result;
}

FixPlan plan_fix(const std::filesystem::path& path) {
  TextFile file = read_text_file(path);
  if (!is_valid_utf8(file.text)) {
    throw FileError("cannot fix " + display_path(path) +
                    ": not valid UTF-8 (left unchanged so that no bytes are lost)");
  }
  // The same text as applying each edit from the end backwards, built in one forward pass as
  // the records arrive in source order: editing in place would move the rest of the text once
  // per literal, which is quadratic for a big file with many literals, and keeping the
  // records would take memory in proportion to their number.
  FixPlan plan;
  plan.repaired.reserve(file.text.size() + file.text.size() / 16);
  std::size_t copied = 0;
  find_triple_strings_in_file(file.text, [&](Hit& hit) {
    if (hit.status != STATUS_FIXABLE) return;
    const Edit edit = edit_of(file.text, hit);
    if (edit.start < copied) throw std::out_of_range("repair positions overlap");
    plan.repaired.append(file.text, copied, edit.start - copied);
    plan.repaired.append(edit.text);
    copied = hit.byte_index;
    ++plan.count;
  });
  plan.repaired.append(file.text, copied);
  plan.original = std::move(file.text);
  return plan;
}

std::size_t fix_file(const std::filesystem::path& path) {
  const FixPlan plan = plan_fix(path);
  if (plan.count == 0) return 0;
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
