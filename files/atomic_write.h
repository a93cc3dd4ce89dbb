// Replacing a file's content by its path, so that a failure leaves either the old or the new
// content: the path-based writer that tests use to set up files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/source_text.h"
#include "files/file_error.h"

namespace ostrivane {

/// What a write does when the path it is given is a symbolic link.
enum class LinkMode {
  follow,   // write the file at the end of the link chain; the links stay as they are
  replace,  // replace the link itself with a regular file; its target is never touched
};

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

/// Replaces the file's whole content with the text's bytes, or creates it,
/// atomically: afterwards the file holds either its old or its new content, and a symbolic
/// link stays a link whose target is updated (LinkMode::follow) or is itself replaced by the
/// new file (LinkMode::replace). The file gets the permission bits mode when given; otherwise
/// an existing file keeps its permissions and a new one gets 0666 less the umask. Throws
/// FileError on any failure, also when the path is a folder or a read-only file.
void write_text_file(const std::filesystem::path& path, SourceView text,
                     LinkMode links = LinkMode::follow,
                     std::optional<unsigned> mode = std::nullopt);

}  // namespace ostrivane
