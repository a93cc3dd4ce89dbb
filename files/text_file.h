// Reading and writing source files as text.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "analysis/source_text.h"

namespace ostrivane {

/// A failure to open, read or write a file; what() names the file and says what went wrong.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TextFile {
  SourceText text;         // decoded, line ends translated to single line feeds
  bool valid_utf8 = true;  // false when some bytes were replaced by U+FFFD
};

/// Reads a regular file as UTF-8 (invalid bytes become U+FFFD, a BOM stays as U+FEFF) and
/// translates CR LF and lone CR to LF. Throws FileError when the path is not a regular file
/// or cannot be opened or read.
TextFile read_text_file(const std::filesystem::path& path);

/// Replaces the file's whole content with the text as UTF-8 with LF line ends, atomically:
/// afterwards the file holds either its old or its new content, keeps its permissions, and a
/// symbolic link stays a link whose target is updated. Throws FileError on any failure.
void write_text_file(const std::filesystem::path& path, SourceView text);

/// The path as a user should see it: UTF-8, with bytes that are not valid UTF-8 replaced.
std::string display_path(const std::filesystem::path& path);

}  // namespace ostrivane
