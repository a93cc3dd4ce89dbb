// Exclude patterns: globs over relative paths, from --exclude and from pyproject.toml.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrivane {

/// True when the glob matches the relative path (components separated by '/'). A pattern
/// without '/' matches any single component, so a folder's name takes everything below it; a
/// pattern with '/' matches the whole path or a leading run of its components (a folder). '*'
/// and '?' match within one component, "**" across components ("**/" also matches nothing).
/// A leading "./" and a trailing '/' of the pattern are ignored. Never fails.
bool glob_matches(std::string_view pattern, std::string_view path);

/// A list of patterns and the folder their paths are relative to ("" for the working
/// directory).
struct ExcludeList {
  std::string base;
  std::vector<std::string> patterns;
};

/// True when any pattern of the list matches the path (absolute, or relative to the working
/// directory) made relative to the list's base. A path outside the base matches nothing.
bool is_excluded(const ExcludeList& list, std::string_view path);

}  // namespace ostrivane
