// Opening a folder once, and what is known about it from then on.
#include "files/folder_root.h"

#include "files/path_text.h"

namespace ostrivane {

std::optional<std::string_view> path_below(std::string_view path, const FolderRoot& root) {
  return path_below(path, path_text(root.path));
}

// Trailing separators are dropped, but a lone "/" stays. Folder "src/" with path "src/a/b.py"
// leaves rest "/a/b.py", which passes the check and becomes "a/b.py". Path "srcx/a" fails the
// check.
std::optional<std::string_view> path_below(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && is_path_separator(folder.back())) folder.remove_suffix(1);
  if (!path.starts_with(folder)) return std::nullopt;
  std::string_view rest = path.substr(folder.size());
  const bool ends_folder = !folder.empty() && is_path_separator(folder.back());
  if (!ends_folder && (rest.empty() || !is_path_separator(rest.front()))) return std::nullopt;
  while (!rest.empty() && is_path_separator(rest.front())) rest.remove_prefix(1);
  // The folder itself has nothing below it.
  if (rest.empty()) return std::nullopt;
  return rest;
}

std::size_t FolderRoot::names_below(FileId id) const {
  // Concurrent first callers all wait for the one count. After it, names_ is only read, and an id
  // that was not counted gives 0.
  std::call_once(counted_, [&] { names_ = count_linked_names(fd.get()); });
  const auto found = names_.find(id);
  return found == names_.end() ? 0 : found->second;
}

}  // namespace ostrivane
