// Helpers shared by every test and test program: a temporary folder, whole-file bytes, a run of
// a program with its output captured, and a function run in a child process, as "nobody" where
// permission checks must apply.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/collect.h"

namespace ostrivane::testing {

/// The user and group id of "nobody", whom an unprivileged run of a root process acts as.
inline constexpr unsigned NOBODY = 65534;

/// A fresh folder (mode 0700) under the temporary folder; the constructor throws
/// std::runtime_error when it cannot be made. At the end every folder in it gets its owner's
/// permissions back and it is removed with everything in it; a failure there is ignored.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const {
    return path_ / std::filesystem::path(std::string(name));
  }

 private:
  std::filesystem::path path_;
};

/// Writes bytes as the whole file, making its missing parent folders first; throws
/// std::runtime_error naming the file when it cannot be written.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);

/// The whole file's bytes; throws std::runtime_error naming the file when it cannot be read.
std::string read_bytes(const std::filesystem::path& path);

/// Mode bits (07777) of the file itself, not of a link's target; throws std::runtime_error
/// when it cannot be inspected.
unsigned mode_of(const std::filesystem::path& path);

/// How run_program runs a program.
struct RunOptions {
  std::string input{};              // standard input, whole
  std::filesystem::path cwd{};      // its working folder; empty: this process's
  bool unprivileged = false;        // as "nobody" when this process is root
  std::chrono::seconds limit{120};  // killed when it runs longer
  // RLIMIT_NPROC for the run (threads count); 0: unchanged. An unprivileged run with a limit
  // is made as a user of its own, so that no other test's processes count against it.
  unsigned process_limit = 0;
};

/// What a program run gave.
struct RunResult {
  int exit_code = -1;  // -1: killed (by the time limit or a signal); 127: could not start
  bool timed_out = false;
  std::string out;
  std::string err;  // with "cannot start ARGV0: REASON" when it could not start
};

/// Runs argv[0] (looked up on PATH when it has no slash) with the arguments, no shell, and
/// captures its standard output and error. Throws std::runtime_error only when no child
/// process can be made at all.
RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

/// Runs fn in a forked child process and returns the text fn returns, or a text starting with
/// "child failed" when fn threw (followed by its message) or the child died. Throws
/// std::runtime_error only when no child process can be made.
std::string run_in_child(const std::function<std::string()>& fn);

/// run_in_child, where the child first drops to "nobody" (groups too) when this process is
/// root, so that permission checks apply to fn; "child failed: cannot drop privileges" when
/// it cannot.
std::string run_unprivileged(const std::function<std::string()>& fn);

/// True when run_unprivileged and RunOptions::unprivileged give a run that permission checks
/// apply to: this process is not root, or it can drop to "nobody".
bool can_run_unprivileged();

/// gather_py_files of a folder named by its path, opened here. A folder that cannot be opened is
/// one of the unlisted when recursing; otherwise it throws FileError ("cannot list FOLDER:
/// reason").
PyFiles gather_py_files_at(const std::filesystem::path& folder, bool recurse);

/// The files of gather_py_files_at, as paths.
std::vector<std::filesystem::path> py_files_of(const std::filesystem::path& folder, bool recurse);

}  // namespace ostrivane::testing
