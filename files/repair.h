// Repairing one file: every "fixable" literal gets its r prefix, with a .bak backup.
#pragma once

#include <cstddef>
#include <filesystem>

#include "analysis/hit.h"
#include "analysis/source_text.h"
#include "files/scan.h"
#include "files/text_file.h"

namespace ostrivane {

/// The text with one repair made: a u prefix (either case) becomes r, otherwise r is inserted
/// at hit.index, or " r" when a literal without prefix stands right after a name or keyword
/// character (return"""\d""" becomes return r"""\d""", not a name "returnr"). Throws
/// std::out_of_range when the hit's positions lie outside src.
SourceText apply_fix_to_source(SourceView src, const Hit& hit);

/// How fix_file and plan_fix treat one file.
struct FixOptions {
  /// Save the text as read to NAME.bak before the file is rewritten.
  bool backup = true;
  /// Leave literals marked "# noqa" unrepaired (as ScanOptions::noqa leaves them unreported).
  bool noqa = false;
};

/// What repairing a file would do: the text as read, the repaired text and the number of
/// literals repaired (repaired equals original when it is 0).
struct FixPlan {
  SourceText original;
  SourceText repaired;
  std::size_t count = 0;
};

/// plan_fix of a text already read, named name in the failure for a text that is not valid
/// UTF-8 (FileError). Throws IndentationError when the analysis fails other than lexically.
FixPlan plan_fix_text(TextFile file, std::string_view name, const FixOptions& options = {});

/// Reads and re-analyses the file and makes every "fixable" repair in memory, from the end
/// of the text backwards; writes nothing. Throws FileError when the file cannot be read or is
/// not valid UTF-8, and IndentationError when the analysis fails other than lexically. With
/// options.noqa, literals marked "# noqa" are not repaired.
FixPlan plan_fix(const std::filesystem::path& path, const FixOptions& options = {});

/// plan_fix, then, when something was repaired, writes the text as read to path + ".bak"
/// (unless options.backup is false) and the repaired text to the file, and returns how many
/// literals were repaired (0: nothing written). Each write is atomic (the file holds its old or new content); the backup gets
/// the file's permission bits and replaces a symbolic link named path + ".bak" rather than
/// writing through it, and the file itself, when reached through a link, stays a link whose
/// target is updated. A failed backup
/// leaves the file untouched. Throws FileError when the file cannot be read, is not valid
/// UTF-8 or cannot be written, and IndentationError when the analysis fails other than
/// lexically.
std::size_t fix_file(const std::filesystem::path& path, const FixOptions& options = {});

}  // namespace ostrivane
