// Collecting the Python source files of a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/fd.h"

namespace ostrivane {

/// A file's identity: the device and inode that its names and links lead to (on Windows the
/// volume serial number and the file index).
struct FileId {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  auto operator<=>(const FileId&) const = default;
};

/// A folder that could not be listed, or not to its end: its path (folder's text, then the
/// names below it), why ("cannot list PATH: reason", reason from errno) and where it stands
/// among the sorted files: before files[before].
struct UnlistedFolder {
  std::string path;
  std::string reason;
  std::size_t before = 0;
};

/// What the name of a recovery copy ends with: a copy of a file's bytes that an in-place
/// rewrite keeps beside the file until the new content is on disk (see recovery_name).
inline constexpr std::string_view RECOVERY_SUFFIX = ".ostrivane-recovery";

/// What a collection found: the files, sorted by byte comparison of their paths, and the
/// folders that could not be listed, sorted the same way.
struct PyFiles {
  std::vector<std::string> files;
  std::vector<UnlistedFolder> unlisted;
  /// The paths of the .py files found with a recovery copy beside them (an in-place repair
  /// was cut short), sorted; the walk's folders only.
  std::vector<std::string> with_recovery_copy;
};

/// For every regular file below the folder open as dir (at any depth, skipped folders
/// included, links not followed) that has more than one hard link: how many of its names the
/// walk found. Folders that cannot be listed are passed over.
std::map<FileId, std::size_t> count_linked_names(NativeHandle dir);

/// The .py files (name ends in ".py" in any case) of the folder open as dir (a FolderRoot's
/// descriptor), or of its whole tree when recurse is set (skipping .git, .venv, .mypy_cache,
/// .pytest_cache, dist, venv, build, __pycache__ and never following links to folders), sorted
/// by byte comparison of the full paths; each path starts with folder, the folder's text,
/// unchanged. The tree is walked by folder descriptors, each subfolder opened from its parent
/// with O_NOFOLLOW, so files deeper than PATH_MAX are found too.
///
/// Recursive mode never fails: every folder (the chosen one included) that could not be listed
/// is one of the unlisted, a folder that cannot be opened because too many are open at once (a
/// tree deeper than the descriptor limit) among them; it also lists entries that are not
/// regular files (a FIFO or a dangling link named x.py), which a scan then reports as
/// unreadable. Without recurse only regular files (or links to them) are listed, and a folder
/// that cannot be listed throws FileError ("cannot list FOLDER: reason").
PyFiles gather_py_files(NativeHandle dir, const std::string& folder, bool recurse);

/// The identity of the file at path, following links; nothing when it cannot be reached.
std::optional<FileId> file_id_of(const std::string& path);

/// True when name, lower-cased, ends with ".py".
bool is_py_name(std::string_view name);

/// A collected file's path relative to the folder it was collected from: what follows the
/// folder's text and the separators after it. A path that does not continue the folder's text
/// is given whole.
std::string_view path_in_folder(std::string_view file, std::string_view folder);

}  // namespace ostrivane
