// Finding a program in the folders of PATH.
#include <unistd.h>

#include <cstdlib>

#include "ui/editor_command.h"

namespace ostrivane {

// Tries each folder of PATH in order and returns true at the first where folder/name is executable
// for this process; an empty entry (leading, trailing or doubled colon) means the current folder.
bool program_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  const std::string folders = path;
  // The bound is <= so that a trailing colon still yields its empty entry; start then passes the
  // size and the loop ends.
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end == start ? "." : folders.substr(start, end - start);
    if (::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace ostrivane
