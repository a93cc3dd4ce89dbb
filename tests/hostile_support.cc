// Snapshots of trees and runs of ostrivane-cli for the hostile tests.
#include "tests/hostile_support.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace ostrivane::hostile {
namespace {

// Walks one folder with lstat, so a link is recorded as 'l' and never followed, and recursion
// happens only for real folders; a link loop therefore cannot recurse. If the folder cannot be
// opened, ec is set, the loop never runs, and the folder keeps only the entry its parent recorded.
// An entry that vanishes between listing and lstat is skipped.
void snapshot_into(const fs::path& root, const fs::path& dir, Snapshot& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) continue;
    Entry entry;
    char mode[8];
    // Only the permission bits, as four octal digits: a mode of 0100644 gives "0644"; eight bytes
    // hold the four digits and the NUL.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    entry.mode = mode;
    if (S_ISREG(st.st_mode)) {
      entry.type = 'f';
      std::ifstream in(p, std::ios::binary);
      entry.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // A file whose open or read failed (failbit set without eof) gets a fixed marker instead of
      // partial bytes, so its snapshot entry still compares as equal when nothing changed.
      if (!in.good() && !in.eof()) entry.bytes = "<unreadable>";
    } else if (S_ISDIR(st.st_mode)) {
      entry.type = 'd';
    } else if (S_ISLNK(st.st_mode)) {
      entry.type = 'l';
      // read_symlink shares ec with the directory iterator; clearing it keeps a failed link read
      // from ending the listing of the rest of the folder.
      entry.bytes = fs::read_symlink(p, ec).native();
      ec.clear();
    } else if (S_ISFIFO(st.st_mode)) {
      entry.type = 'p';
    } else {
      entry.type = '?';
    }
    // The key is relative to root, so root/pkg/a.py is stored as "pkg/a.py", and snapshots of two
    // trees compare by the same names.
    out[p.lexically_relative(root).native()] = entry;
    if (entry.type == 'd') snapshot_into(root, p, out);
  }
}

}  // namespace

Snapshot snapshot(const fs::path& root) {
  Snapshot out;
  snapshot_into(root, root, out);
  return out;
}

std::vector<std::string> changed_paths(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> out;
  for (const auto& [path, entry] : before) {
    const auto it = after.find(path);
    if (it == after.end() || !(it->second == entry)) out.push_back(path);
  }
  for (const auto& [path, entry] : after)
    if (!before.contains(path)) out.push_back(path);
  return out;
}

// Empty when the build did not define the macro; the callers skip their command-line checks on "".
std::string cli_path() {
#ifdef OSTRIVANE_CLI_PATH
  return OSTRIVANE_CLI_PATH;
#else
  return "";
#endif
}

RunResult run_cli(const std::vector<std::string>& args, bool unprivileged) {
  std::vector<std::string> argv{cli_path()};
  argv.insert(argv.end(), args.begin(), args.end());
  // The program path becomes argv[0], ahead of the caller's arguments.
  return testing::run_program(argv, {.unprivileged = unprivileged});
}

}  // namespace ostrivane::hostile
