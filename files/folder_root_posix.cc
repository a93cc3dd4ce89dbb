// Opening a folder once through a descriptor that follows its links, and learning its real path.
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "files/file_error.h"
#include "files/folder_root.h"

namespace ostrivane {

std::shared_ptr<const FolderRoot> open_folder_root(const std::filesystem::path& folder) {
  auto root = std::make_shared<FolderRoot>();
  root->path = folder;
  root->fd = Fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (root->fd.get() < 0) fail("cannot open", folder, errno);
  // The path of the folder just opened, as the kernel knows it; realpath of the text when
  // /proc cannot say.
  const std::string proc = "/proc/self/fd/" + std::to_string(root->fd.get());
  std::string real(PATH_MAX, '\0');
  const ssize_t n = ::readlink(proc.c_str(), real.data(), real.size());
  if (n > 0 && real[0] == '/' && static_cast<std::size_t>(n) < real.size()) {
    real.resize(static_cast<std::size_t>(n));
    root->real = std::move(real);
  } else {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) fail("cannot open", folder, errno);
    root->real = resolved.get();
  }
  return root;
}

}  // namespace ostrivane
