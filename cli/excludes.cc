// Exclude patterns: globs over relative paths, from --exclude and from pyproject.toml.
#include "cli/excludes.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/rows.h"
#include "files/path_text.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;

// One element of a glob.
struct GlobStep {
  enum Kind { literal, any_char, set, star, globstar } kind;
  unsigned char c = 0;       // literal
  std::string_view members;  // set: the text between the brackets, after any ! or ^
  bool negated = false;      // set
  bool then_slash = false;   // globstar: "**/", which also stands for no folder at all
};

// The members of a set match c: single bytes, and ranges a-z (by byte value).
bool in_set(std::string_view members, unsigned char c) {
  for (std::size_t i = 0; i < members.size(); ++i) {
    const auto low = static_cast<unsigned char>(members[i]);
    if (i + 2 < members.size() && members[i + 1] == '-') {
      const auto high = static_cast<unsigned char>(members[i + 2]);
      if (low <= c && c <= high) return true;
      i += 2;
    } else if (low == c) {
      return true;
    }
  }
  return false;
}

std::vector<GlobStep> compile_glob(std::string_view p) {
  std::vector<GlobStep> steps;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p.substr(i).starts_with("**")) {
      i += 1;
      steps.push_back({GlobStep::globstar, 0, {}, false, i + 1 < p.size() && p[i + 1] == '/'});
    } else if (p[i] == '*') {
      steps.push_back({GlobStep::star, 0, {}, false, false});
    } else if (p[i] == '?') {
      steps.push_back({GlobStep::any_char, 0, {}, false, false});
    } else if (p[i] == '[') {
      // [abc], [a-z], [!...] or [^...]; a ] right after the opening one is a member. Without
      // a closing ] the [ is an ordinary character.
      std::size_t j = i + 1;
      const bool negated = j < p.size() && (p[j] == '!' || p[j] == '^');
      if (negated) ++j;
      const std::size_t first = j;
      if (j < p.size() && p[j] == ']') ++j;
      while (j < p.size() && p[j] != ']') ++j;
      if (j >= p.size()) {
        steps.push_back({GlobStep::literal, '[', {}, false, false});
      } else {
        steps.push_back({GlobStep::set, 0, p.substr(first, j - first), negated, false});
        i = j;
      }
    } else {
      steps.push_back({GlobStep::literal, static_cast<unsigned char>(p[i]), {}, false, false});
    }
  }
  return steps;
}

// Matches a compiled glob against a text one byte at a time, keeping every place in the glob
// that the bytes so far can have reached: time bounded by the glob's length times the text's,
// whatever the pattern.
class GlobRun {
 public:
  GlobRun(const std::vector<GlobStep>& steps, std::size_t* counter)
      : steps_(steps),
        at_(steps.size() + 1, false),
        next_(steps.size() + 1, false),
        counter_(counter) {
    restart();
  }

  // Back to the start, before any byte.
  void restart() {
    std::fill(at_.begin(), at_.end(), false);
    at_[0] = true;
    close(at_);
    alive_ = true;
  }

  // Whether the bytes so far match the whole glob.
  bool accepts() const { return at_[steps_.size()]; }
  bool alive() const { return alive_; }

  void feed(unsigned char c) {
    std::fill(next_.begin(), next_.end(), false);
    alive_ = false;
    for (std::size_t k = 0; k < steps_.size(); ++k) {
      if (counter_ != nullptr) ++*counter_;
      if (!at_[k]) continue;
      const GlobStep& step = steps_[k];
      switch (step.kind) {
        case GlobStep::literal:
          if (c == step.c) next_[k + 1] = true;
          break;
        case GlobStep::any_char:
          if (c != '/') next_[k + 1] = true;
          break;
        case GlobStep::set:
          if (c != '/' && in_set(step.members, c) != step.negated) next_[k + 1] = true;
          break;
        case GlobStep::star:
          if (c != '/') next_[k] = true;
          break;
        case GlobStep::globstar:
          next_[k] = true;
          break;
      }
    }
    close(next_);
    at_.swap(next_);
    for (const bool on : at_) alive_ = alive_ || on;
  }

 private:
  // Stars match nothing too; "**/" may stand for no folder at all.
  void close(std::vector<bool>& places) const {
    for (std::size_t k = 0; k < steps_.size(); ++k) {
      if (!places[k]) continue;
      const GlobStep& step = steps_[k];
      if (step.kind == GlobStep::star || step.kind == GlobStep::globstar) places[k + 1] = true;
      if (step.kind == GlobStep::globstar && step.then_slash) places[k + 2] = true;
    }
  }

  const std::vector<GlobStep>& steps_;
  std::vector<bool> at_;
  std::vector<bool> next_;
  bool alive_ = true;
  std::size_t* counter_;
};

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view path, std::size_t* steps) {
  while (pattern.starts_with("./")) pattern.remove_prefix(2);
  while (pattern.size() > 1 && pattern.ends_with('/')) pattern.remove_suffix(1);
  if (pattern.empty()) return false;
  const std::vector<GlobStep> glob = compile_glob(pattern);
  if (pattern.find('/') != std::string_view::npos) {
    // The whole path, or a leading run of its components (a folder): one pass, looking for a
    // match before each '/' and at the end.
    GlobRun run(glob, steps);
    for (const char c : path) {
      if (c == '/' && run.accepts()) return true;
      run.feed(static_cast<unsigned char>(c));
      if (!run.alive()) return false;
    }
    return run.accepts();
  }
  // Any one component.
  GlobRun run(glob, steps);
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view name = path.substr(start, slash - start);
    run.restart();
    for (const char c : name) {
      run.feed(static_cast<unsigned char>(c));
      if (!run.alive()) break;
    }
    if (run.alive() && run.accepts()) return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

bool is_excluded(const ExcludeList& list, std::string_view path) {
  if (list.patterns.empty()) return false;
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec).lexically_normal();
  std::string relative;
  if (list.base.empty()) {
    relative = generic_path(path_from_cwd(path));
  } else if (!ec) {
    const fs::path within = absolute.lexically_relative(list.base);
    if (!within.empty() && *within.begin() != "..") relative = generic_path(path_text(within));
  }
  for (const std::string& pattern : list.patterns) {
    // An absolute pattern is matched against the absolute path; the others against the path
    // relative to the list's base, which a path outside it does not have.
    if (root_length(pattern) > 0) {
      if (!ec && glob_matches(pattern, generic_path(path_text(absolute)))) return true;
    } else if (!relative.empty() && glob_matches(pattern, relative)) {
      return true;
    }
  }
  return false;
}

}  // namespace ostrivane
