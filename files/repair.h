// Repairing one file: every "fixable" literal gets its r prefix, with a .bak backup.
#pragma once

#include <cstddef>
#include <filesystem>

#include "analysis/hit.h"
#include "analysis/source_text.h"

namespace ostrivane {

/// The text with one repair made: a u prefix becomes r, otherwise r is inserted at hit.index.
SourceText apply_fix_to_source(SourceView src, const Hit& hit);

/// Re-analyses the file, writes the text as read to path + ".bak", then the repaired text to
/// the file, and returns how many literals were repaired (0: nothing written). Throws
/// FileError when the file cannot be read, is not valid UTF-8 or cannot be written, and
/// IndentationError when the analysis fails other than lexically.
std::size_t fix_file(const std::filesystem::path& path);

}  // namespace ostrivane
