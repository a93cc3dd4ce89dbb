// Exclude patterns: globs over relative paths, from --exclude and from pyproject.toml.
#include "cli/excludes.h"

#include <filesystem>
#include <system_error>

#include "cli/rows.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;

// Glob matching of the whole text; '/' separates components.
bool match(std::string_view p, std::string_view s) {
  while (!p.empty()) {
    if (p.starts_with("**")) {
      std::string_view rest = p.substr(2);
      // "**/" also stands for no folder at all.
      if (rest.starts_with('/') && match(rest.substr(1), s)) return true;
      for (std::size_t i = 0; i <= s.size(); ++i) {
        if (match(rest, s.substr(i))) return true;
      }
      return false;
    }
    if (p.front() == '*') {
      const std::string_view rest = p.substr(1);
      for (std::size_t i = 0; i <= s.size(); ++i) {
        if (match(rest, s.substr(i))) return true;
        if (i < s.size() && s[i] == '/') break;
      }
      return false;
    }
    if (s.empty()) return false;
    if (p.front() == '?' ? s.front() == '/' : p.front() != s.front()) return false;
    p.remove_prefix(1);
    s.remove_prefix(1);
  }
  return s.empty();
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view path) {
  while (pattern.starts_with("./")) pattern.remove_prefix(2);
  while (pattern.size() > 1 && pattern.ends_with('/')) pattern.remove_suffix(1);
  if (pattern.empty()) return false;
  const bool whole_path = pattern.find('/') != std::string_view::npos;
  // Each component on its own, or each leading run of components.
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view end_here =
        whole_path ? path.substr(0, slash) : path.substr(start, slash - start);
    if (match(pattern, end_here)) return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

bool is_excluded(const ExcludeList& list, std::string_view path) {
  if (list.patterns.empty()) return false;
  std::string relative;
  if (list.base.empty()) {
    relative = path_from_cwd(path);
  } else {
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(path), ec).lexically_normal();
    if (ec) return false;
    const fs::path within = absolute.lexically_relative(list.base);
    if (within.empty() || *within.begin() == "..") return false;
    relative = within.native();
  }
  for (const std::string& pattern : list.patterns) {
    if (glob_matches(pattern, relative)) return true;
  }
  return false;
}

}  // namespace ostrivane
