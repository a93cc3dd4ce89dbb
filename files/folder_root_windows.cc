// Opening a folder once through a handle that follows its links, and learning its real path.
#include "files/folder_root.h"
#include "files/path_text.h"
#include "files/win32.h"

namespace ostrivane {

std::shared_ptr<const FolderRoot> open_folder_root(const std::filesystem::path& folder) {
  auto root = std::make_shared<FolderRoot>();
  root->path = folder;
  DWORD error = 0;
  root->fd = open_at(
      CURRENT_FOLDER, path_text(folder),
      {.access = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES, .folder = true},
      error);
  if (root->fd.get() == NO_HANDLE) fail_windows("cannot open", folder, error);
  root->real = final_path_of(root->fd.get());
  if (root->real.empty()) fail_windows("cannot open", folder, ::GetLastError());
  return root;
}

}  // namespace ostrivane
