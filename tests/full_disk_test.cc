// A full disk while a file is rewritten: on a small tmpfs in a private mount namespace where
// the test may make one, otherwise with a file-size limit that makes the same writes fail.
// Either way the file keeps its content, the backup is whole or absent, no scrap is left.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "files/batch.h"
#include "files/repair.h"
#include "files/text_file.h"
#include "tests/hostile_support.h"

namespace ostrivane::hostile {
namespace {

// A fixable literal and a long comment: about 200 KB, 50 pages of tmpfs.
std::string big_fixable() { return "\"\"\"\\d\"\"\"\n# " + std::string(200 * 1024, 'x') + "\n"; }

// How a write failure is brought about in the child.
enum class Limit { tmpfs, file_size };

// Runs fn in a child process, with a small tmpfs mounted on dir in its own mount namespace or
// with writes past a file-size limit failing, and returns fn's text ("no tmpfs" when the
// namespace or the mount is not allowed here).
std::string in_full_disk_child(const fs::path& dir, Limit limit,
                               const std::function<std::string()>& fn) {
  return testing::run_in_child([&] {
    if (limit == Limit::tmpfs &&
        (::unshare(CLONE_NEWNS) != 0 ||
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m,mode=0777") != 0)) {
      return std::string("no tmpfs");
    }
    return fn();
  });
}

// Leaves `room` bytes free on the tmpfs (by a filler file), or sets the file-size limit so
// that a file of `room` bytes can be written and no longer one.
void leave_room(const fs::path& dir, Limit limit, std::size_t room) {
  if (limit == Limit::file_size) {
    ::signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process (kept across exec)
    const rlimit rl{room, room};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) throw std::runtime_error("setrlimit failed");
    return;
  }
  struct statvfs vfs;
  if (::statvfs(dir.c_str(), &vfs) != 0) throw std::runtime_error("statvfs failed");
  const std::size_t avail = vfs.f_bavail * vfs.f_bsize;
  if (avail < room) throw std::runtime_error("tmpfs too small");
  std::size_t filler = (avail - room) / 4096 * 4096;
  write_bytes(dir / "filler", std::string(filler, '\0'));
}

void lift_limit(const fs::path& dir, Limit limit) {
  if (limit == Limit::file_size) return;  // a lowered hard limit stays; each case has a child
  fs::remove(dir / "filler");
}

// What is wrong with the folder after a failed repair: the file must hold its old bytes, the
// backup (when there is one and it is allowed) the text as read, and nothing else may stand
// there but the filler.
std::string check_after(const fs::path& dir, const std::string& original, bool backup_allowed) {
  std::string problems;
  if (read_bytes(dir / "mod.py") != original) problems += "file changed; ";
  if (fs::exists(dir / "mod.py.bak")) {
    if (!backup_allowed)
      problems += "backup written; ";
    else if (read_bytes(dir / "mod.py.bak") != original)
      problems += "backup not whole; ";
  }
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename();
    if (name != "mod.py" && name != "mod.py.bak" && name != "filler")
      problems += "left behind: " + name + "; ";
  }
  return problems;
}

// Space for the backup but not for the new file; then space for neither.
std::string repair_on_full_disk(const fs::path& dir, Limit limit, bool through_cli,
                                bool room_for_backup) {
  const std::string original = big_fixable();
  write_bytes(dir / "mod.py", original);
  // tmpfs: room for one copy and a half; file-size limit: the old size fits, one more byte not.
  const std::size_t room = limit == Limit::tmpfs
                               ? (room_for_backup ? original.size() * 3 / 2 : original.size() / 2)
                               : (room_for_backup ? original.size() : original.size() - 1);
  leave_room(dir, limit, room);
  std::string outcome;
  if (through_cli) {
    const RunResult fix = run_cli({"fix", dir.native()});
    if (fix.exit_code != 1) outcome += "exit code " + std::to_string(fix.exit_code) + "; ";
    if (fix.err.find("mod.py") == std::string::npos) outcome += "failure not named: " + fix.err;
  } else {
    try {
      fix_file(dir / "mod.py");
      outcome += "fix_file did not fail; ";
    } catch (const FileError& e) {
      if (std::string(e.what()).find("mod.py") == std::string::npos)
        outcome += std::string("failure not named: ") + e.what() + "; ";
    }
  }
  lift_limit(dir, limit);
  return outcome + check_after(dir, original, room_for_backup);
}

TEST(FullDisk, RewriteThatRunsOutOfSpaceLosesNothing) {
  TempDir probe;
  const bool tmpfs = in_full_disk_child(probe.path(), Limit::tmpfs, [] { return ""; }) == "";
  if (!tmpfs) {
    std::printf(
        "note: no private tmpfs can be mounted here (needs root and a mount namespace); "
        "a file-size limit stands in for a full disk\n");
  }
  for (const Limit limit : {Limit::tmpfs, Limit::file_size}) {
    if (limit == Limit::tmpfs && !tmpfs) continue;
    for (const bool through_cli : {false, true}) {
      if (through_cli && cli_path().empty()) continue;
      for (const bool room_for_backup : {true, false}) {
        TempDir tree;
        fs::create_directory(tree / "disk");
        const fs::path dir = tree / "disk";
        const std::string problems = in_full_disk_child(dir, limit, [&] {
          return repair_on_full_disk(dir, limit, through_cli, room_for_backup);
        });
        EXPECT_EQ(problems, "") << (limit == Limit::tmpfs ? "tmpfs, " : "file-size limit, ")
                                << (through_cli ? "ostrivane-cli fix, " : "fix_file, ")
                                << (room_for_backup ? "room for the backup" : "no room at all");
      }
    }
  }
}

TEST(FullDisk, AFileSizeLimitFailsThatFileAndTheRunGoesOn) {
  TempDir tree;
  const std::string big = big_fixable();
  write_bytes(tree / "big.py", big);
  write_bytes(tree / "small.py", "\"\"\"\\d\"\"\"\n");
  // A backup from an earlier run outlives this run's failed repair.
  write_bytes(tree / "big.py.bak", "earlier");
  // SIGXFSZ keeps its default action (ending the process) in the child: fix_files must not
  // die of it, but fail the one file that grows past the limit.
  const std::string seen = in_full_disk_child(tree.path(), Limit::file_size, [&] {
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit rl{big.size(), big.size()};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) throw std::runtime_error("setrlimit failed");
    std::string out;
    fix_files(
        std::vector<std::string>{(tree / "big.py").native(), (tree / "small.py").native()}, 2,
        [](std::size_t) { return FixOptions{}; },
        [&](std::size_t, FixOutcome& outcome) {
          out += outcome.failed ? outcome.error : std::to_string(outcome.fixed);
          out += "\n";
        });
    return out;
  });
  EXPECT_EQ(seen, "cannot write " + (tree / "big.py").native() + ": File too large\n1\n");
  EXPECT_EQ(read_bytes(tree / "big.py"), big);
  EXPECT_EQ(read_bytes(tree / "big.py.bak"), "earlier");
  EXPECT_EQ(read_bytes(tree / "small.py"), "r\"\"\"\\d\"\"\"\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tree.path()))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"big.py", "big.py.bak", "small.py", "small.py.bak"}));
}

}  // namespace
}  // namespace ostrivane::hostile
