// What a repair's file site says the same way on every system: its errors and the name of a
// recovery copy.
#include "files/file_site.h"

#include "files/display_name.h"

namespace ostrivane {

namespace fs = std::filesystem;

ChangedError::ChangedError(const fs::path& path)
    : FileError("cannot fix " + display_path(path) + ": changed while being repaired") {}

std::string recovery_name(std::string_view name) {
  return std::string(name) + std::string(RECOVERY_SUFFIX);
}

fs::path recovery_path(const FileSite& site) {
  return site.real_shown.parent_path() / recovery_name(site.name);
}

std::string recovery_copy_message(const fs::path& path, const fs::path& copy) {
  const std::string shown = display_path(copy);
  return "cannot fix " + display_path(path) + ": " + shown +
         " holds its bytes from a repair that was interrupted; check the file, then remove " +
         shown;
}

}  // namespace ostrivane
