// A unified diff of a file's text before and after its repairs.
#include "cli/unified_diff.h"

#include <algorithm>
#include <vector>

namespace ostrivane {
namespace {

constexpr std::size_t CONTEXT = 3;

struct Lines {
  std::vector<SourceView> lines;  // without their line feeds
  bool ends_with_newline = true;  // false when the last line has no line feed
};

Lines split_lines(SourceView text) {
  Lines out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == SourceView::npos) {
      out.lines.push_back(text.substr(start));
      out.ends_with_newline = false;
      break;
    }
    out.lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// "start,count" as a hunk header gives it: count left out when 1, start 0 for no lines.
std::string range(std::size_t first, std::size_t count) {
  const std::size_t start = count == 0 ? first : first + 1;
  return count == 1 ? std::to_string(start) : std::to_string(start) + "," + std::to_string(count);
}

void add_line(std::string& out, char mark, const Lines& text, std::size_t i) {
  out += mark;
  out += text.lines[i];
  out += '\n';
  if (i + 1 == text.lines.size() && !text.ends_with_newline) {
    out += "\\ No newline at end of file\n";
  }
}

// A header line. A label holding a space ends with a tab, as git writes it: patch takes an
// unquoted name to end at whitespace unless a tab marks its end.
std::string header_line(std::string_view mark, std::string_view label) {
  std::string line(mark);
  line += label;
  if (label.find(' ') != std::string_view::npos) line += '\t';
  line += '\n';
  return line;
}

}  // namespace

std::string unified_diff(SourceView before, SourceView after, std::string_view old_label,
                         std::string_view new_label) {
  if (before == after) return "";
  const Lines old_lines = split_lines(before);
  const Lines new_lines = split_lines(after);
  std::string out = header_line("--- ", old_label) + header_line("+++ ", new_label);

  const std::size_t n = old_lines.lines.size();
  if (n != new_lines.lines.size()) {
    out += "@@ -" + range(0, n) + " +" + range(0, new_lines.lines.size()) + " @@\n";
    for (std::size_t i = 0; i < n; ++i) add_line(out, '-', old_lines, i);
    for (std::size_t i = 0; i < new_lines.lines.size(); ++i) add_line(out, '+', new_lines, i);
    return out;
  }

  const auto changed = [&](std::size_t i) {
    return old_lines.lines[i] != new_lines.lines[i] ||
           (i + 1 == n && old_lines.ends_with_newline != new_lines.ends_with_newline);
  };
  std::size_t i = 0;
  while (i < n) {
    if (!changed(i)) {
      ++i;
      continue;
    }
    // A hunk runs from CONTEXT lines before the first change to CONTEXT lines after the
    // last change that follows the previous one after at most 2 × CONTEXT unchanged lines
    // (their contexts touch, so diff -u and difflib print one hunk).
    const std::size_t first = i >= CONTEXT ? i - CONTEXT : 0;
    std::size_t last_change = i;
    for (std::size_t j = i + 1; j < n && j <= last_change + 2 * CONTEXT + 1; ++j) {
      if (changed(j)) last_change = j;
    }
    const std::size_t end = std::min(n, last_change + CONTEXT + 1);
    out += "@@ -" + range(first, end - first) + " +" + range(first, end - first) + " @@\n";
    std::size_t k = first;
    while (k < end) {
      if (!changed(k)) {
        add_line(out, ' ', old_lines, k++);
        continue;
      }
      std::size_t run_end = k;
      while (run_end < end && changed(run_end)) ++run_end;
      for (std::size_t m = k; m < run_end; ++m) add_line(out, '-', old_lines, m);
      for (std::size_t m = k; m < run_end; ++m) add_line(out, '+', new_lines, m);
      k = run_end;
    }
    i = end;
  }
  return out;
}

}  // namespace ostrivane
