// Repairing one file: every "fixable" literal gets its r prefix, with a .bak backup.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "analysis/hit.h"
#include "analysis/source_text.h"

namespace ostrivane {

/// The text with one repair made: a u prefix (either case) becomes r, otherwise r is inserted
/// at hit.index, or " r" when a literal without prefix stands right after a name or keyword
/// character (return"""\d""" becomes return r"""\d""", not a name "returnr"). Throws
/// std::out_of_range when the hit's positions lie outside src.
SourceText apply_fix_to_source(SourceView src, const Hit& hit);

/// A "review" literal that warns and whose escapes are not repaired, and why.
struct LeftAlone {
  std::size_t line = 0;
  std::size_t col = 0;
  std::string_view reason;
};

/// What repairing a file would do: the text as read, the repaired text, the number of
/// literals given r (count) and of literals whose invalid escapes were doubled (escaped);
/// repaired equals original when both are 0.
struct FixPlan {
  SourceText original;
  SourceText repaired;
  std::size_t count = 0;
  std::size_t escaped = 0;
  std::vector<LeftAlone> left_alone;  // with escape_invalid only
};

/// Reads and re-analyses the file and makes every "fixable" repair in memory, and with
/// escape_invalid also doubles the backslash of each invalid escape of every "review" literal
/// that warns and can keep its value that way; writes nothing. Throws FileError when the file
/// cannot be read or is not valid UTF-8, and IndentationError when the analysis fails other
/// than lexically.
FixPlan plan_fix(const std::filesystem::path& path, bool escape_invalid = false);

/// The text with every edit of plan_fix made: r edits for the "fixable" records, and a second
/// backslash before each position of escapes (sorted). Throws std::out_of_range when a
/// position lies outside src or edits overlap.
SourceText apply_repairs(SourceView src, const std::vector<Hit>& fixable,
                         const std::vector<std::size_t>& escapes);

/// plan_fix, then, when something was repaired, writes the text as read to path + ".bak" and
/// the repaired text to the file, and returns how many literals were repaired (0: nothing
/// written). Each write is atomic (the file holds its old or new content); the backup gets
/// the file's permission bits and replaces a symbolic link named path + ".bak" rather than
/// writing through it, and the file itself, when reached through a link, stays a link whose
/// target is updated. A failed backup
/// leaves the file untouched. Throws FileError when the file cannot be read, is not valid
/// UTF-8 or cannot be written, and IndentationError when the analysis fails other than
/// lexically.
std::size_t fix_file(const std::filesystem::path& path);

/// fix_file with plan_fix(path, escape_invalid): writes the same way when anything was
/// repaired and returns the plan. Throws as fix_file does.
FixPlan fix_file(const std::filesystem::path& path, bool escape_invalid);

}  // namespace ostrivane
