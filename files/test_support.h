// Helpers for tests on real files: a temporary folder, whole-file bytes, a less privileged run.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace ostrivane::testing {

/// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_bytes(const std::filesystem::path& path, std::string_view bytes);
std::string read_bytes(const std::filesystem::path& path);

/// Mode bits (07777) of the file itself, not of a link's target.
unsigned mode_of(const std::filesystem::path& path);

/// Runs fn in a child process that holds no root privileges (a root test process drops to
/// the user "nobody" first, so permission checks apply to it) and returns fn's text, or a
/// text starting with "child failed" when the child crashed or threw.
std::string run_unprivileged(const std::function<std::string()>& fn);

}  // namespace ostrivane::testing
