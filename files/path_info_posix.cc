// Asking the system what a path leads to.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "files/file_error.h"
#include "files/path_info.h"

namespace ostrivane {

PathInfo path_info(const std::string& path) {
  struct stat st;
  // stat follows links, so a link that leads nowhere is missing, with the system's text for errno.
  if (::stat(path.c_str(), &st) != 0) return {PathKind::missing, errno_text(errno)};
  if (S_ISDIR(st.st_mode)) return {PathKind::folder, ""};
  // Devices, pipes and sockets are other.
  return {S_ISREG(st.st_mode) ? PathKind::file : PathKind::other, ""};
}

std::string real_folder_path(const std::string& path) {
  // Given no buffer, realpath allocates its result, and free releases it. Every link is resolved,
  // and a failure gives "".
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

std::string absolute_path(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // std::filesystem::absolute joins the current folder to path without resolving links.
  return error ? path : absolute.native();
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return value;
}

std::string home_folder() {
  // An empty HOME counts as unset, so the password database is asked instead.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "";
}

std::string current_folder() {
  std::error_code error;
  std::string folder = std::filesystem::current_path(error).native();
  return error ? "" : folder;
}

std::string parent_folder(const std::string& real) {
  const std::size_t slash = real.rfind('/');
  // "/a/b" gives "/a", "/a" gives "/" because the slash is at 0, and "/" or a text without a slash
  // gives "".
  if (real.size() <= 1 || slash == std::string::npos) return "";
  return slash == 0 ? "/" : real.substr(0, slash);
}

}  // namespace ostrivane
