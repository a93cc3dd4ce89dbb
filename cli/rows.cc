// The text and GitHub Actions forms of one scan row.
#include "cli/rows.h"

#include <filesystem>
#include <system_error>

#include "files/collect_parts.h"
#include "files/path_info.h"
#include "files/path_text.h"
#include "files/text_file.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;

// The escaping of GitHub's workflow commands: a message escapes %, CR and LF; a property
// value also : and ,.
std::string github_escape(std::string_view text, bool property) {
  std::string out;
  out.reserve(text.size());
  // Each byte is handled alone; UTF-8 lead and continuation bytes never equal these ASCII
  // characters, so other bytes, even invalid ones, pass through unchanged.
  for (const char c : text) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      // ':' and ',' separate properties (file=...,line=...) and end them at "::", so only property
      // values escape them; the message after "::" keeps them.
      case ':':
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string text_row(std::string_view path, const Hit& hit) {
  return place_text(display_path_text(path), hit.line, hit.col) + ": " + std::string(hit.status) +
         ": " + std::string(hit.reason);
}

std::string github_row(std::string_view path, const Hit& hit) {
  // Every status other than read-error becomes a warning.
  std::string row = hit.status == STATUS_READ_ERROR ? "::error file=" : "::warning file=";
  row += github_escape(path, true);
  if (hit.line > 0) {
    row += ",line=" + std::to_string(hit.line) + ",col=" + std::to_string(hit.col + 1);
    if (hit.end_line > 0) {
      row += ",endLine=" + std::to_string(hit.end_line) +
             ",endColumn=" + std::to_string(hit.end_col + 1);
    }
  }
  // The title is a property, so it is escaped with ':' and ',' as well.
  row += ",title=" + github_escape("Ostrivane " + std::string(hit.status), true);
  row += "::" + github_escape(hit.reason, false);
  return row;
}

std::string path_from_cwd(std::string_view path) {
  // "." parts and repeated slashes are left out; ".." stays, since a link before it leads
  // elsewhere than the text says.
  const std::size_t root = root_length(path);
  std::string clean = native_path(std::string(path.substr(0, root)));
  bool climbs = false;
  std::size_t start = root;
  // The bound is <= so that the part after the last separator is also taken, e.g. "./src//a.py"
  // gives parts ".", "src", "" and "a.py", and clean becomes "src", a separator and "a.py".
  while (start <= path.size()) {
    std::size_t slash = path.find_first_of(PATH_SEPARATORS, start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") {
      // No separator is added right after a root that already ends with one.
      if (!clean.empty() && !is_path_separator(clean.back())) clean += PATH_SEPARATORS.front();
      clean += part;
      climbs = climbs || part == "..";
    }
    start = slash + 1;
  }
  // A path of only "." parts and separators, such as "./", leaves nothing.
  if (clean.empty()) return ".";
  // Relative paths and paths with ".." are returned without comparing them to the working
  // directory.
  if (root == 0 || climbs) return clean;
  const std::string cwd = current_folder();
  if (cwd.empty()) return clean;
  const std::string below = join_path(cwd, "");
  // The size check keeps a path equal to the working directory itself from becoming empty.
  return clean.starts_with(below) && clean.size() > below.size() ? clean.substr(below.size())
                                                                 : clean;
}

}  // namespace ostrivane
