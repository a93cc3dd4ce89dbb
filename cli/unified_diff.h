// A unified diff of a file's text before and after its repairs.
#pragma once

#include <string>
#include <string_view>

#include "analysis/source_text.h"

namespace ostrivane {

/// The unified diff (three lines of context, UTF-8) that turns before into after, headed
/// "--- {old_label}" and "+++ {new_label}" (followed by a tab when the label holds a space, as
/// git writes it, so that patch reads the whole name); empty when the texts are equal. Lines are
/// paired one to one when both texts have as many lines (repairs never add or remove one);
/// otherwise the whole text forms one hunk.
std::string unified_diff(SourceView before, SourceView after, std::string_view old_label,
                         std::string_view new_label);

}  // namespace ostrivane
