// A path's text as the file layer passes it around: UTF-8 bytes, with the system's separators.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace ostrivane {

#ifdef _WIN32
/// The path's text. On Windows a std::filesystem::path made from a std::string holds that
/// string's bytes one per unit (the C locale's conversion), so the UTF-8 text that the
/// programs pass around is kept whole and given back here unit by unit (path.string() would
/// encode each unit again). Names reach the system only through the file layer, which converts
/// them to UTF-16; std::filesystem's own calls are not given such paths.
inline std::string path_text(const std::filesystem::path& path) {
  std::string text;
  text.reserve(path.native().size());
  for (const wchar_t unit : path.native()) text += static_cast<char>(unit);
  return text;
}
/// The characters that separate the names of a path; the first is the one paths are made with.
inline constexpr std::string_view PATH_SEPARATORS = "\\/";
#else
inline const std::string& path_text(const std::filesystem::path& path) { return path.native(); }
inline constexpr std::string_view PATH_SEPARATORS = "/";
#endif

/// True for a character that separates the names of a path.
inline bool is_path_separator(char c) { return PATH_SEPARATORS.find(c) != std::string_view::npos; }

/// The length of the root that path starts with: "/" (and "\\" on Windows) or, on Windows, a
/// drive's "C:\\"; 0 for a relative path.
inline std::size_t root_length(std::string_view path) {
  if (is_path_separator('\\') && path.size() >= 3 && path[1] == ':' && is_path_separator(path[2])) {
    return 3;
  }
  return !path.empty() && is_path_separator(path.front()) ? 1 : 0;
}

/// The path with every separator written as separator.
inline std::string with_separator(std::string path, char separator) {
  for (char& c : path) {
    if (is_path_separator(c)) c = separator;
  }
  return path;
}

/// The path with '/' between its names, as diffs and patterns write them, also where the
/// system separates them with '\' (Windows).
inline std::string generic_path(std::string path) { return with_separator(std::move(path), '/'); }

/// The path with the system's own separator between its names.
inline std::string native_path(std::string path) {
  return with_separator(std::move(path), PATH_SEPARATORS.front());
}

}  // namespace ostrivane
