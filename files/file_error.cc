// File errors with their messages.
#include "files/file_error.h"

#include <system_error>

#include "files/display_name.h"

namespace ostrivane {

// The generic category reads error as a POSIX errno value.
std::string errno_text(int error) { return std::generic_category().message(error); }

void fail(std::string_view what, const std::filesystem::path& path, std::string_view why,
          int error) {
  // The path is shown through display_path, so control characters or invalid bytes in it appear
  // quoted and escaped.
  throw FileError(std::string(what) + " " + display_path(path) + ": " + std::string(why), error);
}

void fail(std::string_view what, const std::filesystem::path& path, int error) {
  // The errno value goes into the message text and is also kept in FileError::error.
  fail(what, path, errno_text(error), error);
}

}  // namespace ostrivane
