// Replacing a file's content so that a failure leaves either the old or the new content.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "files/text_file.h"

namespace ostrivane {

/// Writes bytes to a sibling temporary file, flushes it to disk and renames it over path, so
/// the file holds its old or its new content whatever fails. The file gets the permission
/// bits mode when given; otherwise an existing file keeps its permission bits (and, where
/// allowed, its owner) and a new file gets 0666 less the umask.
/// Throws FileError ("cannot write PATH: reason") when path is a folder or another kind of
/// non-regular file, is read-only for this process, or any step fails; the temporary file is
/// then removed.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                           LinkMode links, std::optional<unsigned> mode = std::nullopt);

/// A fresh name for a temporary file beside the file called name: "." + name (cut to keep
/// within NAME_MAX) + "." + 12 random hex digits + ".tmp".
std::string temporary_name(std::string_view name);

/// The text of an errno value, e.g. "Permission denied".
std::string errno_text(int error);

}  // namespace ostrivane
