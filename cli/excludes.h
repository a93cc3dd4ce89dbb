// Exclude patterns: globs over relative paths, from --exclude and from pyproject.toml.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrivane {

/// True when the glob matches the path (components separated by '/'). A pattern without '/'
/// matches any single component, so a folder's name takes everything below it; a pattern with
/// '/' matches the whole path or a leading run of its components (a folder). '*', '?' and
/// classes ([abc], [a-z], [!a-z] or [^a-z], by byte value) match within one component, "**"
/// across components ("**/" also matches nothing). A leading "./" and a trailing '/' of the
/// pattern are ignored. The time is bounded by the pattern's length times the path's: when
/// steps is given, the number of steps taken is added to it. Never fails.
bool glob_matches(std::string_view pattern, std::string_view path, std::size_t* steps = nullptr);

/// A list of patterns and the folder their paths are relative to ("" for the working
/// directory).
struct ExcludeList {
  std::string base;
  std::vector<std::string> patterns;
};

/// True when any pattern of the list matches the path (absolute, or relative to the working
/// directory) made relative to the list's base (a path outside the base matches none of
/// those), or an absolute pattern (starting with '/') matches its absolute path.
bool is_excluded(const ExcludeList& list, std::string_view path);

}  // namespace ostrivane
