// What the folder walks of every system share: which folders they skip, how they join names
// and note recovery copies, and the order of what they found.
#pragma once

#include <string>
#include <string_view>

#include "files/collect.h"

namespace ostrivane {

/// True for a folder that a recursive collection never walks into (.git, .venv, build, ...).
bool is_ignored_dir(std::string_view name);

/// folder's text, a separator unless it ends with one, and name.
std::string join_path(const std::string& folder, std::string_view name);

/// Notes the .py file of folder whose recovery copy the entry name is, if it is one.
void note_recovery_copy(PyFiles& found, const std::string& folder, std::string_view name);

/// Notes the folder at path as one that could not be listed: "cannot list PATH: WHY".
void add_unlisted(PyFiles& found, const std::string& path, std::string_view why);

/// Sorts the files, the unlisted folders and the recovery copies found by byte comparison of
/// their paths, and places each unlisted folder among the files.
void sort_collection(PyFiles& found);

}  // namespace ostrivane
