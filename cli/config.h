// The [tool.ostrivane] table of a project's pyproject.toml.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "cli/excludes.h"

namespace ostrivane {

/// A pyproject.toml that cannot be read or used; what() names the file (and the line where
/// the text says it).
struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// What a pyproject.toml's [tool.ostrivane] table sets.
struct ProjectConfig {
  /// The patterns of its "exclude" and "extend-exclude" lists (both add to the built-in
  /// skipped folders), relative to the file's folder.
  ExcludeList excludes;
  /// "all-strings = true": every string literal, as --all-strings.
  bool all_strings = false;
};

/// The [tool.ostrivane] table of a pyproject.toml; nothing when the file has no such table.
/// Throws ConfigError when the file cannot be read, is not valid TOML, or the table holds an
/// unknown key, an exclude list that is not a list of strings, or an all-strings that is not
/// true or false.
std::optional<ProjectConfig> read_config(const std::string& pyproject);

}  // namespace ostrivane
