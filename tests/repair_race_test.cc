// A hostile neighbour races a repair: the moment the backup appears, the file or its folder is
// swapped for a link to a file outside. The file outside must stay intact every time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "files/repair.h"
#include "files/text_file.h"
#include "tests/hostile_support.h"

namespace ostrivane::hostile {
namespace {

constexpr std::string_view FIXABLE = "x = '''\\d'''\n";
constexpr int ROUNDS = 150;

enum class Swap { file, folder };

// One round: a thread waits for pkg/a.py.bak, then swaps pkg/a.py (or pkg) for a link to the
// victim (or to the victim's folder) while fix_file goes on. Returns how fix_file ended.
std::string race_once(const fs::path& root, const fs::path& outside, Swap swap) {
  fs::create_directory(root / "pkg");
  write_bytes(root / "pkg/a.py", FIXABLE);
  std::atomic<bool> done{false};
  std::thread neighbour([&] {
    struct stat st;
    while (!done.load() && ::lstat((root / "pkg/a.py.bak").c_str(), &st) != 0) {
    }
    if (done.load()) return;
    if (swap == Swap::file) {
      ::rename((root / "pkg/a.py").c_str(), (root / "pkg/moved.py").c_str());
      ::symlink((outside / "a.py").c_str(), (root / "pkg/a.py").c_str());
    } else {
      ::rename((root / "pkg").c_str(), (root / "moved").c_str());
      ::symlink(outside.c_str(), (root / "pkg").c_str());
    }
  });
  std::string outcome;
  FixOptions options;
  options.root = open_folder_root(root);
  try {
    outcome = std::to_string(fix_file(root / "pkg/a.py", options));
  } catch (const FileError& e) {
    outcome = e.what();
  }
  done = true;
  neighbour.join();
  return outcome;
}

TEST(RepairRace, ALinkSwappedInAfterTheBackupNeverRedirectsTheWrite) {
  TempDir outside;
  write_bytes(outside / "a.py", FIXABLE);  // what the attacker wants overwritten
  for (const Swap swap : {Swap::file, Swap::folder}) {
    std::size_t fixed = 0;
    std::size_t refused = 0;
    for (int round = 0; round < ROUNDS; ++round) {
      TempDir tree;
      const std::string outcome = race_once(tree.path(), outside.path(), swap);
      ASSERT_EQ(read_bytes(outside / "a.py"), FIXABLE)
          << (swap == Swap::file ? "file" : "folder") << " swap, round " << round << ": "
          << outcome;
      if (outcome == "1") {
        ++fixed;
      } else {
        EXPECT_NE(outcome.find("changed while being repaired"), std::string::npos) << outcome;
        ++refused;
      }
      EXPECT_FALSE(fs::exists(outside / "a.py.bak"));
    }
    std::printf("%s swap: %zu rounds repaired the file read, %zu refused it as changed\n",
                swap == Swap::file ? "file" : "folder", fixed, refused);
  }
}

}  // namespace
}  // namespace ostrivane::hostile
