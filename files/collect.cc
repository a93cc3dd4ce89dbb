// Which files a collection lists, and the order it lists them in.
#include <algorithm>
#include <array>

#include "files/collect_parts.h"
#include "files/display_name.h"
#include "files/path_text.h"

namespace ostrivane {

namespace {

// Names are compared byte for byte and case-sensitively, so a folder called "Build" is still
// walked while "build" is skipped; the check applies only to entries found during the walk, never
// to the chosen folder itself.
constexpr std::array<std::string_view, 8> IGNORED_DIRS = {
    ".git", ".venv", ".mypy_cache", ".pytest_cache", "dist", "venv", "build", "__pycache__"};

}  // namespace

// A linear search over the eight names, with an exact match only: "venv2" or ".VENV" are walked.
bool is_ignored_dir(std::string_view name) {
  return std::find(IGNORED_DIRS.begin(), IGNORED_DIRS.end(), name) != IGNORED_DIRS.end();
}

// An empty folder text gives name alone, and a trailing separator is reused rather than doubled:
// "/src/" and "a.py" give "/src/a.py", while "src" gets the first of PATH_SEPARATORS before
// "a.py".
std::string join_path(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && !is_path_separator(path.back())) path += PATH_SEPARATORS.front();
  path += name;
  return path;
}

// The name must be longer than the suffix and its remainder must itself be a .py name, so
// "a.py.ostrivane-recovery" notes folder's "a.py", while an entry named only the suffix, or
// "a.txt.ostrivane-recovery", notes nothing. The .py file is noted whether or not it exists.
void note_recovery_copy(PyFiles& found, const std::string& folder, std::string_view name) {
  if (name.size() > RECOVERY_SUFFIX.size() && name.ends_with(RECOVERY_SUFFIX) &&
      is_py_name(name.substr(0, name.size() - RECOVERY_SUFFIX.size()))) {
    found.with_recovery_copy.push_back(
        join_path(folder, name.substr(0, name.size() - RECOVERY_SUFFIX.size())));
  }
}

// The position is left at 0 here; sort_collection sets it, so it must run after the last
// add_unlisted.
void add_unlisted(PyFiles& found, const std::string& path, std::string_view why) {
  found.unlisted.push_back(
      {path, "cannot list " + display_path(path) + ": " + std::string(why), 0});
}

// The files must be sorted before the lower_bound below. Example: files {"/d/a.py", "/d/z.py"} and
// an unlisted "/d/sub" give before = 1, so the folder's error comes between the two files.
void sort_collection(PyFiles& found) {
  std::vector<std::string>& files = found.files;
  // Plain byte order of the whole texts (not std::filesystem::path's order by component).
  std::sort(files.begin(), files.end());
  std::sort(found.with_recovery_copy.begin(), found.with_recovery_copy.end());
  auto by_path = [](const UnlistedFolder& a, const UnlistedFolder& b) { return a.path < b.path; };
  std::sort(found.unlisted.begin(), found.unlisted.end(), by_path);
  for (UnlistedFolder& folder_entry : found.unlisted) {
    folder_entry.before = static_cast<std::size_t>(
        std::lower_bound(files.begin(), files.end(), folder_entry.path) - files.begin());
  }
}

// Only the last three bytes are read, with ASCII case ignored, so ".py" qualifies while "py",
// "a.pyw" and "a_py" do not.
bool is_py_name(std::string_view name) {
  if (name.size() < 3) return false;
  const std::string_view tail = name.substr(name.size() - 3);
  return tail[0] == '.' && (tail[1] == 'p' || tail[1] == 'P') && (tail[2] == 'y' || tail[2] == 'Y');
}

// The file must be strictly longer than the folder and begin with its text. When nothing but
// separators follows, the whole path is returned, so "/src" against "/src" gives "/src".
std::string_view path_in_folder(std::string_view file, std::string_view folder) {
  if (file.size() <= folder.size() || !file.starts_with(folder)) return file;
  std::string_view rest = file.substr(folder.size());
  while (!rest.empty() && is_path_separator(rest.front())) rest.remove_prefix(1);
  return rest.empty() ? file : rest;
}

}  // namespace ostrivane
