// A folder chosen by the user, opened once, through which its files are collected, read and
// repaired.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "files/collect.h"
#include "files/fd.h"

namespace ostrivane {

/// A folder chosen by the user, opened once: every file of it is reached from this descriptor,
/// so a folder on its path swapped for a link later changes nothing.
struct FolderRoot {
  std::filesystem::path path;  // as given: the start of every path collected from it
  std::string real;            // its real path when it was opened
  Fd fd;                       // opened O_PATH | O_DIRECTORY

  /// How many names of the file id were found below this folder (at any depth, skipped
  /// folders included, links not followed), counted once, on the first call, for every file
  /// with more than one link. Thread-safe.
  std::size_t names_below(FileId id) const;

 private:
  mutable std::once_flag counted_;
  mutable std::map<FileId, std::size_t> names_;
};

/// The part of path below the folder's path ("a/b.py" of "FOLDER/a/b.py"), or nothing when
/// path does not continue the folder's path with a separator.
std::optional<std::string_view> path_below(std::string_view path, std::string_view folder);

/// path_below root's path as given.
std::optional<std::string_view> path_below(std::string_view path, const FolderRoot& root);

/// Opens folder once, following its links, and notes its real path. Throws FileError ("cannot
/// open FOLDER: reason").
std::shared_ptr<const FolderRoot> open_folder_root(const std::filesystem::path& folder);

}  // namespace ostrivane
