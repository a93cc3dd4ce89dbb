// Asking the system what a path leads to.
#include "files/path_info.h"
#include "files/path_text.h"
#include "files/win32.h"

namespace ostrivane {

PathInfo path_info(const std::string& path) {
  DWORD error = 0;
  Fd opened = open_at(CURRENT_FOLDER, path, {}, error);
  // A plain open that is refused is tried again as a folder. If the retry also fails, its error is
  // the one reported.
  if (opened.get() == NO_HANDLE && error == ERROR_ACCESS_DENIED) {
    opened = open_at(CURRENT_FOLDER, path, {.folder = true}, error);
  }
  if (opened.get() == NO_HANDLE) return {PathKind::missing, system_error_text(error)};
  FileState state;
  // A handle whose state cannot be read counts as missing too.
  if (!handle_info(opened.get(), state, error))
    return {PathKind::missing, system_error_text(error)};
  if (is_folder(state.attributes)) return {PathKind::folder, ""};
  // Only a disk file is a file; pipes and character devices are other.
  return {::GetFileType(opened.get()) == FILE_TYPE_DISK ? PathKind::file : PathKind::other, ""};
}

std::string real_folder_path(const std::string& path) {
  DWORD error = 0;
  const Fd folder = open_at(CURRENT_FOLDER, path, {.folder = true}, error);
  return folder.get() == NO_HANDLE ? "" : final_path_of(folder.get());
}

std::string absolute_path(const std::string& path) {
  const std::wstring full = full_path(wide_of(path));
  return full.empty() ? path : utf8_of(full);
}

std::optional<std::string> environment_variable(const char* name) {
  const std::wstring wide_name = wide_of(name);
  // Asked with no buffer, the call gives the size needed including the terminating null. A result
  // of 0 is taken as unset.
  const DWORD needed = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::wstring value(needed, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
  // A length not below needed means the value grew between the two calls, and it is then treated
  // as unset.
  if (length >= needed) return std::nullopt;
  value.resize(length);
  return utf8_of(value);
}

std::string home_folder() { return environment_variable("USERPROFILE").value_or(""); }

std::string current_folder() {
  const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring folder(needed, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(needed, folder.data());
  // The same two-call pattern is used: a length of zero, or one not below needed, gives "".
  if (length == 0 || length >= needed) return "";
  folder.resize(length);
  return utf8_of(folder);
}

std::string parent_folder(const std::string& real) {
  const std::size_t cut = real.find_last_of(PATH_SEPARATORS);
  if (cut == std::string::npos || cut + 1 == real.size()) return "";     // "C:\", "\\server\share\"
  // At a share root such as \\server\share, the last backslash is the first one after the server
  // name.
  if (real.starts_with("\\\\") && real.find('\\', 2) == cut) return "";  // \\server\share
  // "C:\a" gives "C:\" with its separator, so a drive's parent is still a root; "C:\a\b" gives
  // "C:\a".
  return cut == 2 && real[1] == ':' ? real.substr(0, 3) : real.substr(0, cut);
}

}  // namespace ostrivane
