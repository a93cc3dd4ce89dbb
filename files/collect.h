// Collecting the Python source files of a folder.
#pragma once

#include <filesystem>
#include <vector>

namespace ostrivane {

/// The .py files (name ends in ".py" in any case) of folder, or of its whole tree when recurse
/// is set (skipping .git, .venv, .mypy_cache, .pytest_cache, dist, venv, build, __pycache__
/// and never following links to folders), sorted by byte comparison of the full paths. Each
/// path starts with folder's text unchanged. Recursive mode never fails; without recurse a
/// folder that cannot be listed throws FileError.
std::vector<std::filesystem::path> gather_py_files(const std::filesystem::path& folder,
                                                   bool recurse);

}  // namespace ostrivane
