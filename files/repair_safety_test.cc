// Repairs that must write only the file that was read, inside the chosen folder, with its
// links, owner, permissions and extended attributes kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>

#include "files/batch.h"
#include "files/file_site.h"
#include "files/repair.h"
#include "files/test_support.h"
#include "files/text_file.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::NOBODY;
using testing::read_bytes;
using testing::run_program;
using testing::run_unprivileged;
using testing::TempDir;
using testing::write_bytes;

constexpr std::string_view FIXABLE = "x = '''\\d'''\n";
constexpr std::string_view FIXED = "x = r'''\\d'''\n";

struct stat stat_of(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path.native());
  return st;
}

// The value of an extended attribute, or "(none)".
std::string attribute(const fs::path& path, const char* name) {
  char value[512];
  const ssize_t n = ::lgetxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(n));
}

std::string failure_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(FixFileLinks, NothingOutsideTheChosenFolderIsWritten) {
  TempDir outside;
  TempDir tree;
  write_bytes(outside / "victim.py", FIXABLE);
  fs::create_directory(tree / "sub");
  write_bytes(tree / "sub" / "in.py", FIXABLE);
  fs::create_symlink(outside / "victim.py", tree / "out.py");
  fs::create_directory_symlink(outside.path(), tree / "outdir");
  fs::create_symlink("sub/in.py", tree / "in.py");
  FixOptions in_tree;
  in_tree.root = open_folder_root(tree.path());

  for (const fs::path& path : {tree / "out.py", tree / "outdir" / "victim.py"}) {
    const std::string why = failure_of([&] { fix_file(path, in_tree); });
    EXPECT_EQ(why, "cannot fix " + path.native() + ": it leads to " +
                       (outside / "victim.py").native() + ", outside the folder " +
                       tree.path().native());
    EXPECT_EQ(plan_fix(tree / "in.py", in_tree).counts.total(), 1u);
    EXPECT_THROW(plan_fix(path, in_tree), FileError);
  }
  EXPECT_EQ(read_bytes(outside / "victim.py"), FIXABLE);
  EXPECT_FALSE(fs::exists(tree / "out.py.bak"));
  EXPECT_FALSE(fs::exists(outside / "victim.py.bak"));

  // A link that stays inside: the link stays, its target is repaired, the backup is beside it.
  EXPECT_EQ(fix_file(tree / "in.py", in_tree), 1u);
  EXPECT_TRUE(fs::is_symlink(tree / "in.py"));
  EXPECT_EQ(read_bytes(tree / "sub" / "in.py"), FIXED);
  EXPECT_EQ(read_bytes(tree / "in.py.bak"), FIXABLE);
  EXPECT_EQ(stat_of(tree / "in.py.bak").st_mode & S_IFMT, unsigned{S_IFREG});

  // Named by the user, with no folder chosen, a link may lead anywhere.
  EXPECT_EQ(fix_file(tree / "out.py"), 1u);
  EXPECT_EQ(read_bytes(outside / "victim.py"), FIXED);
}

TEST(FixFileMetadata, HardLinksOwnerModeAndAttributesSurvive) {
  TempDir dir;
  write_bytes(dir / "a.py", FIXABLE);
  fs::create_hard_link(dir / "a.py", dir / "also.py");
  write_bytes(dir / "b.py", FIXABLE);
  ::chmod((dir / "b.py").c_str(), 0640);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir / "b.py").c_str(), NOBODY, NOBODY), 0);
  }
  const bool attributes = ::setxattr((dir / "b.py").c_str(), "user.origin", "kept", 4, 0) == 0;
  const bool acl =
      run_program({"setfacl", "-m", "u:12345:rw,g::r,o::-", dir / "b.py"}).exit_code == 0;
  const std::string acl_before = attribute(dir / "b.py", "system.posix_acl_access");
  const struct stat a_before = stat_of(dir / "a.py");
  const struct stat b_before = stat_of(dir / "b.py");

  EXPECT_EQ(fix_file(dir / "a.py"), 1u);
  EXPECT_EQ(fix_file(dir / "b.py"), 1u);

  // The hard link is one file still, rewritten in place.
  EXPECT_EQ(read_bytes(dir / "also.py"), FIXED);
  EXPECT_EQ(stat_of(dir / "a.py").st_ino, a_before.st_ino);
  EXPECT_EQ(stat_of(dir / "a.py").st_nlink, 2u);
  EXPECT_EQ(read_bytes(dir / "a.py.bak"), FIXABLE);
  for (const char* name : {"b.py", "b.py.bak"}) {
    const struct stat st = stat_of(dir / name);
    EXPECT_EQ(read_bytes(dir / name), std::string(name) == "b.py" ? FIXED : FIXABLE);
    EXPECT_EQ(st.st_uid, b_before.st_uid) << name;
    EXPECT_EQ(st.st_gid, b_before.st_gid) << name;
    EXPECT_EQ(st.st_mode, b_before.st_mode) << name;
    if (attributes) {
      EXPECT_EQ(attribute(dir / name, "user.origin"), "kept") << name;
    }
    if (acl) {
      EXPECT_EQ(attribute(dir / name, "system.posix_acl_access"), acl_before) << name;
    }
  }
  if (!attributes) std::printf("note: no user.* attributes on this file system; not tested\n");
  if (!acl) std::printf("note: setfacl or ACLs are missing here; ACLs not tested\n");
}

TEST(FixFileMetadata, AFileOfSomeoneElseKeepsItsOwnerAndTheBackupGrantsNoMore) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  write_bytes(dir / "theirs.py", FIXABLE);
  ::chmod((dir / "theirs.py").c_str(), 0676);  // others (nobody) may read and write it
  write_bytes(dir / "readonly.py", FIXABLE);
  ::chmod((dir / "readonly.py").c_str(), 0644);
  write_bytes(dir / "acl.py", FIXABLE);
  ::chmod((dir / "acl.py").c_str(), 0666);
  const bool acl = run_program({"setfacl", "-m", "u:12345:r", dir / "acl.py"}).exit_code == 0;
  const std::string seen = run_unprivileged([&] {
    return std::to_string(fix_file(dir / "theirs.py")) + std::to_string(fix_file(dir / "acl.py")) +
           " | " + failure_of([&] { fix_file(dir / "readonly.py"); });
  });
  EXPECT_EQ(seen, "11 | cannot write " + (dir / "readonly.py").native() + ": Permission denied");
  EXPECT_EQ(read_bytes(dir / "theirs.py"), FIXED);
  EXPECT_EQ(stat_of(dir / "theirs.py").st_uid, 0u);
  EXPECT_EQ(mode_of(dir / "theirs.py"), 0676u);
  // The backup is nobody's: its group bits are cut to the others' bits of the file.
  const struct stat backup = stat_of(dir / "theirs.py.bak");
  EXPECT_EQ(backup.st_uid, NOBODY);
  EXPECT_EQ(backup.st_mode & 0777, 0666u);
  EXPECT_EQ(read_bytes(dir / "theirs.py.bak"), FIXABLE);
  EXPECT_FALSE(fs::exists(dir / "readonly.py.bak"));
  // An ACL would grant its entries to the wrong owner and group: that backup is kept private.
  if (acl) {
    EXPECT_NE(attribute(dir / "acl.py", "system.posix_acl_access"), "(none)");
    EXPECT_EQ(attribute(dir / "acl.py.bak", "system.posix_acl_access"), "(none)");
    EXPECT_EQ(mode_of(dir / "acl.py.bak"), 0600u);
  }
}

TEST(FixFileBackups, ALeftoverReadOnlyBackupIsReplacedAndTheBackupCanBeLeftOut) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  const std::string seen = run_unprivileged([&] {
    write_bytes(dir / "a.py", FIXABLE);
    write_bytes(dir / "a.py.bak", "old\n");
    ::chmod((dir / "a.py.bak").c_str(), 0444);
    write_bytes(dir / "b.py", FIXABLE);
    FixOptions no_backup;
    no_backup.backup = false;
    return std::to_string(fix_file(dir / "a.py")) +
           std::to_string(fix_file(dir / "b.py", no_backup));
  });
  EXPECT_EQ(seen, "11");
  EXPECT_EQ(read_bytes(dir / "a.py.bak"), FIXABLE);
  EXPECT_EQ(read_bytes(dir / "b.py"), FIXED);
  EXPECT_FALSE(fs::exists(dir / "b.py.bak"));
}

TEST(FixFileChanges, AFileChangedBeforeItsReplacementIsLeftAsTheEditorSavedIt) {
  TempDir outside;
  write_bytes(outside / "victim.txt", "keep\n");
  const struct {
    const char* name;
    bool hard_link;  // rewritten in place rather than renamed over
    bool earlier_backup;
    std::function<void(const fs::path&)> change;
  } cases[] = {
      {"edited", false, true, [](const fs::path& p) { std::ofstream(p, std::ios::app) << "y\n"; }},
      {"edited, hard link", true, false,
       [](const fs::path& p) { std::ofstream(p, std::ios::app) << "y\n"; }},
      {"swapped for a link", false, false,
       [&](const fs::path& p) {
         fs::remove(p);
         fs::create_symlink(outside / "victim.txt", p);
       }},
      {"swapped, hard link", true, true,
       [&](const fs::path& p) {
         fs::remove(p);
         fs::create_symlink(outside / "victim.txt", p);
       }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_bytes(dir / "mod.py", FIXABLE);
    if (c.hard_link) fs::create_hard_link(dir / "mod.py", dir / "other.py");
    if (c.earlier_backup) write_bytes(dir / "mod.py.bak", "earlier\n");
    FixOptions options;
    options.before_replace = [&] { c.change(dir / "mod.py"); };
    EXPECT_EQ(failure_of([&] { fix_file(dir / "mod.py", options); }),
              "cannot fix " + (dir / "mod.py").native() + ": changed while being repaired")
        << c.name;
    if (fs::is_symlink(dir / "mod.py")) {
      EXPECT_EQ(read_bytes(outside / "victim.txt"), "keep\n") << c.name;
    } else {
      EXPECT_EQ(read_bytes(dir / "mod.py"), std::string(FIXABLE) + "y\n") << c.name;
    }
    if (c.earlier_backup) {
      EXPECT_EQ(read_bytes(dir / "mod.py.bak"), "earlier\n") << c.name;
    } else {
      EXPECT_FALSE(fs::exists(dir / "mod.py.bak")) << c.name;
    }
    // Nothing else is left behind: no temporary file, no displaced backup.
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, 1u + c.hard_link + c.earlier_backup) << c.name;
  }
}

TEST(FixFiles, AFileReachedByManyPathsIsRepairedAndCountedOnce) {
  TempDir dir;
  write_bytes(dir / "a.py", "x = '''\\d'''\ny = '''\\s'''\n");
  fs::create_hard_link(dir / "a.py", dir / "hard.py");
  fs::create_symlink("a.py", dir / "soft.py");
  write_bytes(dir / "b.py", FIXABLE);
  const std::vector<std::string> files = {(dir / "a.py").native(), (dir / "." / "a.py").native(),
                                          (dir / "hard.py").native(), (dir / "soft.py").native(),
                                          (dir / "b.py").native()};
  EXPECT_EQ(repeated_files(files), (std::vector<bool>{false, true, true, true, false}));
  for (const unsigned jobs : {1u, 2u}) {
    write_bytes(dir / "a.py", "x = '''\\d'''\ny = '''\\s'''\n");
    write_bytes(dir / "b.py", FIXABLE);
    std::size_t total = 0;
    std::size_t failed = 0;
    fix_files(
        files, jobs, [](std::size_t) { return FixOptions{}; },
        [&](std::size_t, FixOutcome& outcome) {
          total += outcome.fixed;
          failed += outcome.failed;
        });
    EXPECT_EQ(total, 3u) << jobs << " jobs";
    EXPECT_EQ(failed, 0u) << jobs << " jobs";
  }
}

}  // namespace
}  // namespace ostrivane
