// Helpers for tests on hostile folders: real temporary trees, snapshots that show what changed,
// runs of the command line with a time limit, and runs as an unprivileged user.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "files/test_support.h"

namespace ostrivane::hostile {

namespace fs = std::filesystem;

/// A fresh folder under the temporary folder, removed with everything in it at the end
/// (after making every folder in it writable and listable again).
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / fs::path(std::string(name)); }

 private:
  fs::path path_;
};

using testing::read_bytes;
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

/// What a program run gave.
struct RunResult {
  int exit_code = -1;  // -1: killed (time limit) or did not start
  bool timed_out = false;
  std::string out;
  std::string err;
};

/// Runs argv[0] with the arguments (no shell), standard input from /dev/null, and kills it
/// when it runs longer than the limit.
RunResult run_program(const std::vector<std::string>& argv,
                      std::chrono::seconds limit = std::chrono::seconds(120));

/// The path of the ostrivane-cli program under test, or "" when it was not built.
std::string cli_path();

/// Runs ostrivane-cli with the arguments (as the user "nobody" when unprivileged is set and
/// this process is root).
RunResult run_cli(const std::vector<std::string>& args, bool unprivileged = false);

/// True when permission checks apply to this process or it can drop to "nobody" (root).
bool can_run_unprivileged();

/// Runs fn in a forked child that holds no root privileges and returns fn's text, or a text
/// starting with "child failed" when the child could not drop privileges, threw or crashed.
inline std::string in_unprivileged_child(const std::function<std::string()>& fn) {
  return testing::run_unprivileged(fn);
}

/// The user id of "nobody", used for files that the unprivileged child must own.
inline constexpr unsigned NOBODY = 65534;

}  // namespace ostrivane::hostile
