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

SourceText apply_repairs(SourceView src, const std::vector<Hit>& fixable,
                         const std::vector<std::size_t>& escapes) {
  // One forward pass over the edits in order of position: editing in place from the end
  // would move the rest of the text once per edit, which is quadratic for a big file.
  std::vector<Edit> edits;
  std::vector<std::size_t> ends;
  edits.reserve(fixable.size() + escapes.size());
  for (const Hit& hit : fixable) edits.push_back(edit_of(src, hit));
  for (const Hit& hit : fixable) ends.push_back(hit.index);
  for (const std::size_t at : escapes) {
    if (at >= src.size()) throw std::out_of_range("repair position outside the text");
    edits.push_back(Edit{at, U"\\"});
    ends.push_back(at);
  }
  std::vector<std::size_t> order(edits.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return edits[a].start < edits[b].start; });
  SourceText out;
  out.reserve(src.size() + 2 * edits.size());
  std::size_t copied = 0;
  for (const std::size_t k : order) {
    if (edits[k].start < copied) throw std::out_of_range("repair positions overlap");
    out.append(src, copied, edits[k].start - copied);
    out.append(edits[k].text);
    copied = ends[k];
  }
  out.append(src, copied);
  return out;
}

FixPlan plan_fix(const std::filesystem::path& path, bool escape_invalid) {
  TextFile file = read_text_file(path);
  if (!file.valid_utf8) {
    throw FileError("cannot fix " + display_path(path) +
                    ": not valid UTF-8 (left unchanged so that no bytes are lost)");
  }
  std::vector<EscapeRepair> repairs;
  std::vector<Hit> hits = find_triple_strings_in_file(file.text, repairs);
  FixPlan plan;
  std::vector<Hit> fixable;
  std::vector<std::size_t> escapes;
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (hits[i].status == STATUS_FIXABLE) {
      fixable.push_back(std::move(hits[i]));
    } else if (escape_invalid && !repairs[i].backslashes.empty()) {
      escapes.insert(escapes.end(), repairs[i].backslashes.begin(), repairs[i].backslashes.end());
      ++plan.escaped;
    } else if (escape_invalid && !repairs[i].refusal.empty()) {
      plan.left_alone.push_back(LeftAlone{hits[i].line, hits[i].col, repairs[i].refusal});
    }
  }
  plan.count = fixable.size();
  plan.repaired = apply_repairs(file.text, fixable, escapes);
  plan.original = std::move(file.text);
  return plan;
}

namespace {

void write_repair(const std::filesystem::path& path, const FixPlan& plan) {
  // The backup is as private as the file: a copy of a 0600 file must not be world-readable.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    throw FileError("cannot read " + display_path(path) + ": " + errno_text(errno));
  }
  std::filesystem::path backup = path;
  backup += ".bak";
  write_text_file(backup, plan.original, LinkMode::replace, st.st_mode & 0777);
  write_text_file(path, plan.repaired, LinkMode::follow);
}

}  // namespace

std::size_t fix_file(const std::filesystem::path& path) {
  return fix_file(path, false).count;
}

FixPlan fix_file(const std::filesystem::path& path, bool escape_invalid) {
  FixPlan plan = plan_fix(path, escape_invalid);
  if (plan.count + plan.escaped > 0) write_repair(path, plan);
  return plan;
}

}  // namespace ostrivane
