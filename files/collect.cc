// Listing a folder's Python files, with or without its subfolders.
#include "files/collect.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "files/text_file.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 8> IGNORED_DIRS = {
    ".git", ".venv", ".mypy_cache", ".pytest_cache", "dist", "venv", "build", "__pycache__"};

bool is_ignored_dir(std::string_view name) {
  return std::find(IGNORED_DIRS.begin(), IGNORED_DIRS.end(), name) != IGNORED_DIRS.end();
}

// Adds the Python files of one folder and queues its subfolders; a folder that cannot be
// listed, or stops being listable part way, contributes what was read so far.
void walk_one(const fs::path& dir, std::vector<std::string>& files,
              std::vector<fs::path>& pending) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const fs::path file_name = entry.path().filename();
    const std::string& name = file_name.native();
    std::error_code type_ec;
    const fs::file_type type = entry.symlink_status(type_ec).type();
    if (type == fs::file_type::directory) {
      if (!is_ignored_dir(name)) pending.push_back(entry.path());
      continue;
    }
    if (!is_py_name(name)) continue;
    // A link to a folder is neither walked nor listed; any other link is listed, even one
    // that leads nowhere, so that the scan reports it.
    if (type == fs::file_type::symlink && entry.is_directory(type_ec)) continue;
    files.push_back(entry.path().native());
  }
}

}  // namespace

bool is_py_name(std::string_view name) {
  if (name.size() < 3) return false;
  const std::string_view tail = name.substr(name.size() - 3);
  return tail[0] == '.' && (tail[1] == 'p' || tail[1] == 'P') && (tail[2] == 'y' || tail[2] == 'Y');
}

std::vector<std::string> gather_py_paths(const fs::path& folder, bool recurse) {
  std::vector<std::string> files;
  if (recurse) {
    // An explicit stack rather than recursion: a very deep tree cannot overflow it.
    std::vector<fs::path> pending{folder};
    while (!pending.empty()) {
      const fs::path dir = std::move(pending.back());
      pending.pop_back();
      walk_one(dir, files, pending);
    }
  } else {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::directory_entry& entry = *it;
      std::error_code type_ec;
      if (is_py_name(entry.path().filename().native()) && entry.is_regular_file(type_ec)) {
        files.push_back(entry.path().native());
      }
    }
    if (ec) throw FileError("cannot list " + display_path(folder) + ": " + ec.message());
  }
  // Plain byte order of the whole texts (not std::filesystem::path's order by component).
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<fs::path> gather_py_files(const fs::path& folder, bool recurse) {
  std::vector<std::string> names = gather_py_paths(folder, recurse);
  std::vector<fs::path> files;
  files.reserve(names.size());
  for (std::string& name : names) files.emplace_back(std::move(name));
  return files;
}

std::string_view path_in_folder(std::string_view file, std::string_view folder) {
  if (file.size() <= folder.size() || !file.starts_with(folder)) return file;
  std::string_view rest = file.substr(folder.size());
  while (!rest.empty() && rest.front() == fs::path::preferred_separator) rest.remove_prefix(1);
  return rest.empty() ? file : rest;
}

}  // namespace ostrivane
