// Listing a folder's Python files, with or without its subfolders.
#include "files/collect.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "files/atomic_write.h"
#include "files/text_file.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 8> IGNORED_DIRS = {
    ".git", ".venv", ".mypy_cache", ".pytest_cache", "dist", "venv", "build", "__pycache__"};

bool is_ignored_dir(std::string_view name) {
  return std::find(IGNORED_DIRS.begin(), IGNORED_DIRS.end(), name) != IGNORED_DIRS.end();
}

// One folder being read: its open listing and its path text.
struct OpenFolder {
  DIR* listing;
  std::string path;
};

std::string join(const std::string& folder, const char* name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

void add_unlisted(PyFiles& found, const std::string& path, int error) {
  found.unlisted.push_back(
      {path, "cannot list " + display_path(path) + ": " + errno_text(error), 0});
}

// Opens a folder for listing; nullptr with errno set when it cannot be.
DIR* open_listing(int parent, const char* name, int flags) {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
  if (fd < 0) return nullptr;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return listing;
}

// The type of an entry without following a link: from the listing when it says, else lstat.
unsigned char entry_type(int dir, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type;
  struct stat st;
  if (::fstatat(dir, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  if (S_ISDIR(st.st_mode)) return DT_DIR;
  if (S_ISLNK(st.st_mode)) return DT_LNK;
  return DT_REG;
}

// Walks the tree depth first with one open listing per level, each subfolder opened from its
// parent's descriptor without following links, so no path text is ever opened but the
// chosen folder's and the depth is not bounded by PATH_MAX.
void walk_tree(const fs::path& folder, PyFiles& found) {
  std::vector<OpenFolder> stack;
  DIR* top = open_listing(AT_FDCWD, folder.c_str(), 0);
  if (top == nullptr) {
    add_unlisted(found, folder.native(), errno);
    return;
  }
  stack.push_back({top, folder.native()});
  while (!stack.empty()) {
    OpenFolder& current = stack.back();
    const int dir = ::dirfd(current.listing);
    errno = 0;
    const dirent* entry = ::readdir(current.listing);
    if (entry == nullptr) {
      if (errno != 0) add_unlisted(found, current.path, errno);
      ::closedir(current.listing);
      stack.pop_back();
      continue;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const unsigned char type = entry_type(dir, *entry);
    if (type == DT_DIR) {
      if (is_ignored_dir(name)) continue;
      std::string path = join(current.path, entry->d_name);
      DIR* below = open_listing(dir, entry->d_name, O_NOFOLLOW);
      if (below == nullptr) {
        add_unlisted(found, path, errno);
        continue;
      }
      stack.push_back({below, std::move(path)});  // current is not used after this
      continue;
    }
    if (!is_py_name(name)) continue;
    // A link to a folder is neither walked nor listed; any other link is listed, even one
    // that leads nowhere, so that the scan reports it.
    if (type == DT_LNK) {
      struct stat st;
      if (::fstatat(dir, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) continue;
    }
    found.files.push_back(join(current.path, entry->d_name));
  }
}

}  // namespace

bool is_py_name(std::string_view name) {
  if (name.size() < 3) return false;
  const std::string_view tail = name.substr(name.size() - 3);
  return tail[0] == '.' && (tail[1] == 'p' || tail[1] == 'P') && (tail[2] == 'y' || tail[2] == 'Y');
}

PyFiles collect_py_files(const fs::path& folder, bool recurse) {
  PyFiles found;
  std::vector<std::string>& files = found.files;
  if (recurse) {
    walk_tree(folder, found);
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
  auto by_path = [](const UnlistedFolder& a, const UnlistedFolder& b) { return a.path < b.path; };
  std::sort(found.unlisted.begin(), found.unlisted.end(), by_path);
  for (UnlistedFolder& folder_entry : found.unlisted) {
    folder_entry.before = static_cast<std::size_t>(
        std::lower_bound(files.begin(), files.end(), folder_entry.path) - files.begin());
  }
  return found;
}

std::vector<std::string> gather_py_paths(const fs::path& folder, bool recurse) {
  return collect_py_files(folder, recurse).files;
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
