// What a path given by a user leads to, asked of the system by its text.
#pragma once

#include <optional>
#include <string>

namespace ostrivane {

enum class PathKind { missing, folder, file, other };

/// What path leads to after its links; for a missing one (or one that cannot be reached),
/// why, as the system says it ("No such file or directory").
struct PathInfo {
  PathKind kind = PathKind::missing;
  std::string why;
};

PathInfo path_info(const std::string& path);

/// The path of the folder path leads to, after every link, absolute; "" when it cannot be
/// resolved.
std::string real_folder_path(const std::string& path);

/// path made absolute from the current folder (its names as given, links not resolved); path
/// itself when the system cannot say.
std::string absolute_path(const std::string& path);

/// The value of the environment variable name, as UTF-8; nothing when it is not set.
std::optional<std::string> environment_variable(const char* name);

/// The user's home folder (HOME, else the password database; on Windows USERPROFILE); "" when
/// not known.
std::string home_folder();

/// The current folder's path; "" when the system cannot say.
std::string current_folder();

/// The folder holding real (an absolute real path), or "" for a root ("/", "C:\").
std::string parent_folder(const std::string& real);

}  // namespace ostrivane
