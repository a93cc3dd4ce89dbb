// File errors: the one exception type of the file layer, and the one way to raise it.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ostrivane {

/// A failure to open, read or write a file; what() names the file and says what went wrong.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
  FileError(const std::string& what, int error) : std::runtime_error(what), error(error) {}
  int error = 0;  // the errno value behind it, when there is one
};

/// The text of an errno value, e.g. "Permission denied".
std::string errno_text(int error);

/// Throws FileError "WHAT PATH: WHY" (PATH as display_path shows it), with the errno value
/// behind it (0: none).
[[noreturn]] void fail(std::string_view what, const std::filesystem::path& path,
                       std::string_view why, int error = 0);

/// Throws FileError "WHAT PATH: REASON", REASON the text of the errno value error.
[[noreturn]] void fail(std::string_view what, const std::filesystem::path& path, int error);

}  // namespace ostrivane
