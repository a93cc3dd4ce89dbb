// Helpers for tests on hostile folders: snapshots that show what changed and runs of the
// command line, over the shared test helpers.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "files/test_support.h"

namespace ostrivane::hostile {

namespace fs = std::filesystem;

using testing::can_run_unprivileged;
using testing::NOBODY;
using testing::read_bytes;
using testing::run_unprivileged;
using testing::RunResult;
using testing::TempDir;
using testing::write_bytes;

/// One entry of a tree as a snapshot sees it: its type, its bytes (regular files), its target
/// (links) and its mode bits.
struct Entry {
  char type;  // 'f' file, 'd' folder, 'l' link, 'p' FIFO, '?' other
  std::string bytes;
  std::string mode;
  bool operator==(const Entry&) const = default;
};

/// Every entry under root, keyed by its path relative to root; links are never followed.
/// Folders that cannot be listed are recorded without their content.
using Snapshot = std::map<std::string, Entry>;
Snapshot snapshot(const fs::path& root);

/// The relative paths whose entries differ between two snapshots (added, removed, changed).
std::vector<std::string> changed_paths(const Snapshot& before, const Snapshot& after);

/// The path of the ostrivane-cli program under test, or "" when it was not built.
std::string cli_path();

/// Runs ostrivane-cli with the arguments, as run_program does (as the user "nobody" when
/// unprivileged is set and this process is root).
RunResult run_cli(const std::vector<std::string>& args, bool unprivileged = false);

}  // namespace ostrivane::hostile
