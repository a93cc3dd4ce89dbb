// Listing a folder's Python files through folder descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <system_error>

#include "files/collect.h"
#include "files/collect_parts.h"
#include "files/fd.h"
#include "files/file_error.h"
#include "files/text_file.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;

// One folder being read: its open listing (closed with it, also when a walk is cut short by
// an exception) and its path text.
struct OpenFolder {
  std::unique_ptr<DIR, int (*)(DIR*)> listing;
  std::string path;
  OpenFolder(DIR* open, std::string text) : listing(open, ::closedir), path(std::move(text)) {}
};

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

// Walks the tree below the listing top (of the folder named path) depth first, with one open
// listing per level, each subfolder opened from its parent's descriptor without following
// links, so the depth is not bounded by PATH_MAX. on_entry(dir, entry, type, folder_path)
// sees every entry but "." and ".."; for a folder, it says whether to walk into it.
// on_unlisted(path, errno) hears of a folder that cannot be opened or read to its end.
template <class OnEntry, class OnUnlisted>
void walk_tree(DIR* top, const std::string& path, OnEntry&& on_entry, OnUnlisted&& on_unlisted) {
  std::vector<OpenFolder> stack;
  stack.emplace_back(top, path);
  while (!stack.empty()) {
    OpenFolder& current = stack.back();
    const int dir = ::dirfd(current.listing.get());
    errno = 0;
    const dirent* entry = ::readdir(current.listing.get());
    if (entry == nullptr) {
      if (errno != 0) on_unlisted(current.path, errno);
      stack.pop_back();
      continue;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const unsigned char type = entry_type(dir, *entry);
    if (!on_entry(dir, *entry, type, current.path) || type != DT_DIR) continue;
    std::string below_path = join_path(current.path, entry->d_name);
    DIR* below = open_listing(dir, entry->d_name, O_NOFOLLOW);
    if (below == nullptr) {
      on_unlisted(below_path, errno);
      continue;
    }
    stack.emplace_back(below, std::move(below_path));  // current is not used after this
  }
}

// The .py files of the tree below the listing top, skipping the ignored folders.
void collect_tree(DIR* top, const std::string& folder, PyFiles& found) {
  walk_tree(
      top, folder,
      [&](int dir, const dirent& entry, unsigned char type, const std::string& path) {
        const std::string_view name = entry.d_name;
        if (type == DT_DIR) return !is_ignored_dir(name);
        note_recovery_copy(found, path, name);
        if (!is_py_name(name)) return false;
        // A link to a folder is neither walked nor listed; any other link is listed, even one
        // that leads nowhere, so that the scan reports it.
        if (type == DT_LNK) {
          struct stat st;
          if (::fstatat(dir, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) return false;
        }
        found.files.push_back(join_path(path, entry.d_name));
        return false;
      },
      [&](const std::string& path, int error) { add_unlisted(found, path, errno_text(error)); });
}

// The .py files directly in the listing top: regular files, or links to them.
void collect_flat(DIR* top, const std::string& folder, PyFiles& found) {
  walk_tree(
      top, folder,
      [&](int dir, const dirent& entry, unsigned char type, const std::string& path) {
        note_recovery_copy(found, path, entry.d_name);
        if (type == DT_DIR || !is_py_name(entry.d_name)) return false;
        struct stat st;
        if (type == DT_REG || (::fstatat(dir, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode))) {
          found.files.push_back(join_path(path, entry.d_name));
        }
        return false;
      },
      [&](const std::string& path, int error) { fail("cannot list", path, error); });
}

}  // namespace

PyFiles gather_py_files(NativeHandle dir, const std::string& folder, bool recurse) {
  PyFiles found;
  DIR* top = open_listing(dir, ".", 0);
  if (top == nullptr) {
    if (!recurse) fail("cannot list", folder, errno);
    add_unlisted(found, folder, errno_text(errno));
  } else if (recurse) {
    collect_tree(top, folder, found);
  } else {
    collect_flat(top, folder, found);
  }
  sort_collection(found);
  return found;
}

std::map<FileId, std::size_t> count_linked_names(NativeHandle dir) {
  std::map<FileId, std::size_t> names;
  DIR* top = open_listing(dir, ".", 0);
  if (top == nullptr) return names;
  walk_tree(
      top, ".",
      [&](int at, const dirent& entry, unsigned char type, const std::string&) {
        if (type == DT_DIR) return true;
        struct stat st;
        if ((type == DT_REG || type == DT_UNKNOWN) &&
            ::fstatat(at, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_nlink > 1) {
          ++names[{st.st_dev, st.st_ino}];
        }
        return false;
      },
      [](const std::string&, int) {});
  return names;
}

std::optional<FileId> file_id_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

}  // namespace ostrivane
