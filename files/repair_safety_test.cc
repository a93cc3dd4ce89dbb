// Repairs that must write only the file that was read, inside the chosen folder, with its
// links, owner, permissions and extended attributes kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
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

// FIXABLE holds one triple-quoted literal with no prefix whose \d is an invalid escape. It follows
// a space, so the repair inserts a bare r at its byte offset and gives FIXED. A successful
// fix_file on FIXABLE is therefore expected to return 1.
constexpr std::string_view FIXABLE = "x = '''\\d'''\n";
constexpr std::string_view FIXED = "x = r'''\\d'''\n";

// lstat describes a link itself rather than its target, so a test can tell a backup that is a
// regular file from a link. A failed stat throws, which fails the test instead of leaving st
// unset.
struct stat stat_of(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path.native());
  return st;
}

// The value of an extended attribute, or "(none)".
std::string attribute(const fs::path& path, const char* name) {
  // lgetxattr reads the attribute of the name itself, without following a link. A missing
  // attribute, or a value longer than the 512-byte buffer, gives a negative n, and both are
  // reported as "(none)".
  char value[512];
  const ssize_t n = ::lgetxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(n));
}

// Turns an outcome into text: the what() of any std::exception thrown, or "(no failure)" when fn
// returns. Tests can then compare exact messages, and a child process can join several outcomes
// into the one string it returns.
std::string failure_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

// out.py is a file link and outdir a folder link, both leading outside the chosen folder. in.py is
// a relative link to a file inside it.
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

  // Each outside-leading path is refused by fix_file with a message naming the final target, and
  // by plan_fix with a FileError. The plan_fix of in.py between them shows that the same root
  // still accepts a link whose target is inside.
  for (const fs::path& path : {tree / "out.py", tree / "outdir" / "victim.py"}) {
    const std::string why = failure_of([&] { fix_file(path, in_tree); });
    EXPECT_EQ(why, "cannot fix " + path.native() + ": it leads to " +
                       (outside / "victim.py").native() + ", outside the folder " +
                       tree.path().native());
    EXPECT_EQ(plan_fix(tree / "in.py", in_tree).counts.total(), 1u);
    EXPECT_THROW(plan_fix(path, in_tree), FileError);
  }
  // The refusals wrote nothing: the outside file is unchanged, and no backup exists beside the
  // link's name or its target.
  EXPECT_EQ(read_bytes(outside / "victim.py"), FIXABLE);
  EXPECT_FALSE(fs::exists(tree / "out.py.bak"));
  EXPECT_FALSE(fs::exists(outside / "victim.py.bak"));

  // A link that stays inside: the link stays, its target is repaired, the backup is beside it.
  EXPECT_EQ(fix_file(tree / "in.py", in_tree), 1u);
  // The link is not replaced by the repaired bytes. The backup is made at in.py.bak beside the
  // name given, not beside sub/in.py, and it is a regular file rather than a copied link.
  EXPECT_TRUE(fs::is_symlink(tree / "in.py"));
  EXPECT_EQ(read_bytes(tree / "sub" / "in.py"), FIXED);
  EXPECT_EQ(read_bytes(tree / "in.py.bak"), FIXABLE);
  EXPECT_EQ(stat_of(tree / "in.py.bak").st_mode & S_IFMT, unsigned{S_IFREG});

  // Named by the user, with no folder chosen, a link may lead anywhere.
  EXPECT_EQ(fix_file(tree / "out.py"), 1u);
  // Without FixOptions::root, the same link that was refused above now rewrites the file outside.
  EXPECT_EQ(read_bytes(outside / "victim.py"), FIXED);
}

// a.py has a second name, so it cannot be replaced by a rename. b.py gets mode 0640, an owner of
// NOBODY (only when running as root), a user attribute and an ACL. Whether the attribute and ACL
// could be set is recorded, so unsupported features are skipped with a note instead of failing.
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
  // The length 4 stores "kept" without a terminating NUL, so attribute() returns exactly "kept".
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
  // The same inode with two links means a.py was rewritten in place. A rename would have given
  // a.py a new inode and left also.py holding the old bytes.
  EXPECT_EQ(stat_of(dir / "a.py").st_ino, a_before.st_ino);
  EXPECT_EQ(stat_of(dir / "a.py").st_nlink, 2u);
  EXPECT_EQ(read_bytes(dir / "a.py.bak"), FIXABLE);
  // The repaired file and its backup must both keep b.py's uid, gid, whole st_mode (type and
  // permission bits) and attributes. Only the repaired file holds FIXED; the backup holds the
  // bytes as read.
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

// The files belong to root and are repaired by an unprivileged user, which a non-root run cannot
// set up.
TEST(FixFileMetadata, AFileOfSomeoneElseKeepsItsOwnerAndTheBackupGrantsNoMore) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  TempDir dir;
  // The folder is opened to everyone so the unprivileged run can create backups and temporary
  // files in it.
  fs::permissions(dir.path(), fs::perms::all);
  write_bytes(dir / "theirs.py", FIXABLE);
  ::chmod((dir / "theirs.py").c_str(), 0676);  // others (nobody) may read and write it
  // Mode 0644 lets the unprivileged user read the file but not write it. The repair fails with
  // "Permission denied" and no backup is left behind.
  write_bytes(dir / "readonly.py", FIXABLE);
  ::chmod((dir / "readonly.py").c_str(), 0644);
  write_bytes(dir / "acl.py", FIXABLE);
  ::chmod((dir / "acl.py").c_str(), 0666);
  // acl.py is 0666 with an extra ACL entry for uid 12345, set only where setfacl works.
  const bool acl = run_program({"setfacl", "-m", "u:12345:r", dir / "acl.py"}).exit_code == 0;
  // The three outcomes come back as one string: the counts of theirs.py and acl.py, then the
  // failure of readonly.py.
  const std::string seen = run_unprivileged([&] {
    return std::to_string(fix_file(dir / "theirs.py")) + std::to_string(fix_file(dir / "acl.py")) +
           " | " + failure_of([&] { fix_file(dir / "readonly.py"); });
  });
  EXPECT_EQ(seen, "11 | cannot write " + (dir / "readonly.py").native() + ": Permission denied");
  EXPECT_EQ(read_bytes(dir / "theirs.py"), FIXED);
  // theirs.py is still root's with mode 0676 after an unprivileged run rewrote it, so its owner
  // and permissions were kept.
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

// The unprivileged user leaves a read-only (0444) backup of its own. A later repair must replace
// it despite the mode. A repair with backup off must create no .bak at all.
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
  // Each case's change runs in before_replace, after the backup is on disk and before the last
  // check. hard_link selects the in-place rewrite over the rename. earlier_backup checks that the
  // backup displaced by this run is put back.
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
         // The file is swapped for a link to an outside file. The repair must notice the swap and
         // must not write through the link.
         fs::remove(p);
         fs::create_symlink(outside / "victim.txt", p);
       }},
      {"swapped, hard link", true, true,
       [&](const fs::path& p) {
         fs::remove(p);
         fs::create_symlink(outside / "victim.txt", p);
       }},
  };
  // Each case gets a fresh folder so the entry count below sees only what that case left behind.
  for (const auto& c : cases) {
    TempDir dir;
    write_bytes(dir / "mod.py", FIXABLE);
    if (c.hard_link) fs::create_hard_link(dir / "mod.py", dir / "other.py");
    if (c.earlier_backup) write_bytes(dir / "mod.py.bak", "earlier\n");
    FixOptions options;
    // The change must be caught by the last check before replacement, whichever way of writing was
    // chosen.
    options.before_replace = [&] { c.change(dir / "mod.py"); };
    EXPECT_EQ(failure_of([&] { fix_file(dir / "mod.py", options); }),
              "cannot fix " + (dir / "mod.py").native() + ": changed while being repaired")
        << c.name;
    // A swapped name is still a link, and its outside target keeps "keep\n". An edited file keeps
    // the editor's appended line after the original bytes, not the repaired ones.
    if (fs::is_symlink(dir / "mod.py")) {
      EXPECT_EQ(read_bytes(outside / "victim.txt"), "keep\n") << c.name;
    } else {
      EXPECT_EQ(read_bytes(dir / "mod.py"), std::string(FIXABLE) + "y\n") << c.name;
    }
    // The backup this run wrote is gone. Any earlier backup is back with its own bytes.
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
    // The expected entries are mod.py, plus other.py for a hard link, plus mod.py.bak for an
    // earlier backup, each bool adding 0 or 1. For example, "swapped, hard link" expects 1 + 1 + 1
    // = 3.
    EXPECT_EQ(entries, 1u + c.hard_link + c.earlier_backup) << c.name;
  }
}

// a.py has two fixable literals and is named four ways: directly, through ".", by a hard link and
// by a symlink. repeated_files marks each name after the first that reaches an already listed
// file.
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
  // The run is repeated with one and two jobs. Each round restores the unrepaired bytes, since the
  // previous round repaired them.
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
    // 3 is a.py's two literals counted once plus b.py's one.
    EXPECT_EQ(total, 3u) << jobs << " jobs";
    EXPECT_EQ(failed, 0u) << jobs << " jobs";
  }
}

}  // namespace
}  // namespace ostrivane

namespace ostrivane {
namespace {

// The folder is opened once: swapping it (or a folder above it) for a link afterwards sends
// no repair and no backup to the link's target.
TEST(FixFileFolder, AFolderSwappedForALinkAfterItWasOpenedChangesNothing) {
  // OTHER has no literal to repair, so any write under elsewhere would show as changed bytes or a
  // new .bak.
  constexpr std::string_view OTHER = "y = 1  # no literal\n";
  TempDir base;
  write_bytes(base / "tree" / "z.py", FIXABLE);
  write_bytes(base / "elsewhere" / "z.py", OTHER);
  FixOptions options;
  options.root = open_folder_root(base / "tree");
  // After the root is opened, tree is renamed and replaced by a link to elsewhere. Paths through
  // base/tree now name elsewhere's files, while the opened root still refers to the renamed
  // folder.
  fs::rename(base / "tree", base / "tree.real");
  fs::create_directory_symlink("elsewhere", base / "tree");

  // The scan reads the file of the folder opened, too.
  const std::vector<Hit> hits =
      scan_file(base / "tree" / "z.py", ScanOptions{.noqa = false, .roots = {options.root}});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].status, STATUS_FIXABLE);

  EXPECT_EQ(fix_file(base / "tree" / "z.py", options), 1u);
  EXPECT_EQ(read_bytes(base / "elsewhere" / "z.py"), OTHER);
  EXPECT_FALSE(fs::exists(base / "elsewhere" / "z.py.bak"));
  // The repair and its backup land in the folder that was opened, now named tree.real.
  EXPECT_EQ(read_bytes(base / "tree.real" / "z.py"), FIXED);
  EXPECT_EQ(read_bytes(base / "tree.real" / "z.py.bak"), FIXABLE);
}

TEST(FixFileLinks, AHardLinkIsRepairedOnlyWhenAllItsNamesAreInTheFolder) {
  TempDir outside;
  TempDir tree;
  write_bytes(outside / "victim.py", FIXABLE);
  // tree/a.py is a second name of an outside file, so only one of its two names lies below the
  // folder.
  fs::create_hard_link(outside / "victim.py", tree / "a.py");
  write_bytes(tree / "sub" / "b.py", FIXABLE);
  fs::create_directory(tree / "build");  // a folder the scan skips: still inside
  // The second name of b.py lies in build, a folder the scan skips, but it is still below the root
  // and so counts as found.
  fs::create_hard_link(tree / "sub" / "b.py", tree / "build" / "b2.txt");  // a skipped folder
  FixOptions options;
  options.root = open_folder_root(tree.path());

  EXPECT_EQ(failure_of([&] { fix_file(tree / "a.py", options); }),
            "cannot fix " + (tree / "a.py").native() +
                ": it has 2 hard links, and only 1 of them were found in the folder " +
                tree.path().native());
  EXPECT_EQ(read_bytes(outside / "victim.py"), FIXABLE);
  EXPECT_FALSE(fs::exists(tree / "a.py.bak"));

  EXPECT_EQ(fix_file(tree / "sub" / "b.py", options), 1u);
  // Both names are one inode, so the in-place rewrite shows through the name in build.
  EXPECT_EQ(read_bytes(tree / "build" / "b2.txt"), FIXED);
  // After a successful in-place rewrite, no recovery copy is left beside the file.
  EXPECT_FALSE(fs::exists(tree / "sub" / recovery_name("b.py")));
}

TEST(FixFileLinks, ABindMountedFileIsRefused) {
  TempDir outside;
  TempDir tree;
  write_bytes(outside / "source.py", FIXABLE);
  fs::create_hard_link(outside / "source.py", outside / "second.py");
  write_bytes(tree / "a.py", "placeholder\n");
  // Runs in a child with its own mount namespace. Mounts are made recursively private first, so
  // the bind mount of the outside file over tree/a.py does not reach the rest of the system.
  const std::string seen = testing::run_in_child([&] {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount((outside / "source.py").c_str(), (tree / "a.py").c_str(), nullptr, MS_BIND,
                nullptr) != 0) {
      // Any failure to unshare or mount skips the test rather than failing it, for example when
      // running without the privilege.
      return std::string("no mount");
    }
    FixOptions options;
    options.root = open_folder_root(tree.path());
    return failure_of([&] { fix_file(tree / "a.py", options); }) + " | " +
           failure_of([&] { fix_file(tree / "a.py"); });
  });
  if (seen == "no mount") GTEST_SKIP() << "bind mounts are not allowed here";
  const std::string refused =
      "cannot fix " + (tree / "a.py").native() + ": a file system is mounted on it";
  // The mounted file is refused with and without a chosen folder, and the bound outside file is
  // untouched.
  EXPECT_EQ(seen, refused + " | " + refused);
  EXPECT_EQ(read_bytes(outside / "source.py"), FIXABLE);
}

// A recovery copy means an in-place rewrite was cut short: the file may be torn, so nothing is
// written (its backup least of all) until a person has looked.
TEST(FixFileRecovery, ALeftoverRecoveryCopyIsNamedAndNothingIsWritten) {
  // The recovery copy is there from the start, so the backup must keep its bytes and the copy must
  // keep its own.
  TempDir dir;
  write_bytes(dir / "a.py", FIXABLE);
  write_bytes(dir / "a.py.bak", "the only good copy\n");
  write_bytes(dir / recovery_name("a.py"), "original\n");
  const std::string copy = (dir / recovery_name("a.py")).native();
  EXPECT_EQ(failure_of([&] { fix_file(dir / "a.py"); }),
            "cannot fix " + (dir / "a.py").native() + ": " + copy +
                " holds its bytes from a repair that was interrupted; check the file, then "
                "remove " +
                copy);
  EXPECT_EQ(read_bytes(dir / "a.py"), FIXABLE);
  EXPECT_EQ(read_bytes(dir / "a.py.bak"), "the only good copy\n");
  EXPECT_EQ(read_bytes(copy), "original\n");
}

TEST(FixFileLock, AFileLockedByAnotherRunIsRefusedUntouched) {
  TempDir dir;
  write_bytes(dir / "a.py", FIXABLE);
  // An exclusive flock held by another descriptor stands for another run. fix_file refuses at
  // once, without a backup. Once the descriptor is closed and the lock released, the same call
  // succeeds.
  const int other = ::open((dir / "a.py").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  EXPECT_EQ(failure_of([&] { fix_file(dir / "a.py"); }),
            "cannot fix " + (dir / "a.py").native() + ": being repaired by another run");
  EXPECT_EQ(read_bytes(dir / "a.py"), FIXABLE);
  EXPECT_FALSE(fs::exists(dir / "a.py.bak"));
  ::close(other);
  EXPECT_EQ(fix_file(dir / "a.py"), 1u);
}

// A capability set (20 bytes, revision 2): CAP_NET_RAW permitted and effective.
const std::string CAPABILITY(
    "\x01\x00\x00\x02\x00\x20\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00",
    20);

// Returns 0 when the open or FS_IOC_GETFLAGS fails, for example on a file system without inode
// flags. The flag checks are only made when setting them earlier succeeded.
unsigned inode_flags(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  const int got = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
  ::close(fd);
  return got == 0 ? static_cast<unsigned>(flags) : 0u;
}

// ORs the wanted flags into those already set, so none are cleared. Returns false when either
// ioctl fails, so callers can skip the checks.
bool set_inode_flags(const fs::path& path, unsigned wanted) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags |= static_cast<int>(wanted);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// A write clears set-ID bits (for a writer without CAP_FSETID) and security.capability (for
// everyone): they are set after the content, on the copy and after an in-place write alike,
// and the inode flags go with the copy.
TEST(FixFileMetadata, SetIdBitsCapabilitiesAndInodeFlagsSurviveBothWaysOfWriting) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to set capabilities and give files away";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  constexpr unsigned FLAGS = FS_NOATIME_FL | FS_NODUMP_FL;
  // Root's files: one renamed over (a.py), one rewritten in place (b.py, two links).
  write_bytes(dir / "a.py", FIXABLE);
  write_bytes(dir / "b.py", FIXABLE);
  fs::create_hard_link(dir / "b.py", dir / "b2.py");
  bool capabilities = true;
  bool flags = true;
  // 06755 adds set-user-ID and set-group-ID to rwxr-xr-x. a.py, with one name, is replaced by a
  // renamed copy; b.py, with two, is rewritten in place.
  for (const char* name : {"a.py", "b.py"}) {
    ::chmod((dir / name).c_str(), 06755);
    capabilities = capabilities && ::setxattr((dir / name).c_str(), "security.capability",
                                              CAPABILITY.data(), CAPABILITY.size(), 0) == 0;
    flags = flags && set_inode_flags(dir / name, FLAGS);
  }
  // Nobody's files, repaired by nobody, who lacks CAP_FSETID.
  fs::create_directory(dir / "theirs");
  write_bytes(dir / "theirs" / "c.py", FIXABLE);
  write_bytes(dir / "theirs" / "d.py", FIXABLE);
  fs::create_hard_link(dir / "theirs" / "d.py", dir / "theirs" / "d2.py");
  // The empty name is the theirs folder itself. Owned by NOBODY, the unprivileged run can create
  // copies and backups there.
  for (const char* name : {"", "c.py", "d.py"}) {
    ASSERT_EQ(::chown((dir / "theirs" / name).c_str(), NOBODY, NOBODY), 0);
  }
  ::chmod((dir / "theirs" / "c.py").c_str(), 02775);
  ::chmod((dir / "theirs" / "d.py").c_str(), 02775);
  // Flags are set only on c.py, which has one name and is replaced by a copy, to show that the
  // flags go with the copy.
  const bool their_flags = set_inode_flags(dir / "theirs" / "c.py", FLAGS);
  // A capability only root may set: nobody cannot keep it, so the file is refused.
  write_bytes(dir / "theirs" / "cap.py", FIXABLE);
  ASSERT_EQ(::chown((dir / "theirs" / "cap.py").c_str(), NOBODY, NOBODY), 0);
  // Only root can set this attribute, so the unprivileged repair cannot keep it. cap.py must be
  // refused and left with its bytes and attribute.
  const bool their_capability =
      ::setxattr((dir / "theirs" / "cap.py").c_str(), "security.capability", CAPABILITY.data(),
                 CAPABILITY.size(), 0) == 0;

  EXPECT_EQ(fix_file(dir / "a.py"), 1u);
  EXPECT_EQ(fix_file(dir / "b.py"), 1u);
  const std::string seen = run_unprivileged([&] {
    return std::to_string(fix_file(dir / "theirs" / "c.py")) +
           std::to_string(fix_file(dir / "theirs" / "d.py")) + " | " +
           failure_of([&] { fix_file(dir / "theirs" / "cap.py"); });
  });
  // When the capability could not be set, cap.py is a plain file that repairs without failure.
  const std::string cap_refusal =
      their_capability ? "cannot fix " + (dir / "theirs" / "cap.py").native() +
                             ": its security.capability attribute would be lost (Operation not "
                             "permitted)"
                       : "(no failure)";
  // "11" is the count of c.py followed by that of d.py.
  EXPECT_EQ(seen, "11 | " + cap_refusal);
  if (their_capability) {
    EXPECT_EQ(read_bytes(dir / "theirs" / "cap.py"), FIXABLE);
    EXPECT_EQ(attribute(dir / "theirs" / "cap.py", "security.capability"), CAPABILITY);
    EXPECT_FALSE(fs::exists(dir / "theirs" / "cap.py.bak"));
  }
  if (their_flags) EXPECT_EQ(inode_flags(dir / "theirs" / "c.py") & FLAGS, FLAGS);

  // b2.py is b.py's second name, so its repaired bytes show the in-place rewrite.
  EXPECT_EQ(read_bytes(dir / "b2.py"), FIXED);
  for (const char* name : {"a.py", "b.py"}) {
    EXPECT_EQ(read_bytes(dir / name), FIXED) << name;
    EXPECT_EQ(mode_of(dir / name), 06755u) << name;
    if (capabilities) EXPECT_EQ(attribute(dir / name, "security.capability"), CAPABILITY) << name;
    if (flags) EXPECT_EQ(inode_flags(dir / name) & FLAGS, FLAGS) << name;
  }
  // The backup keeps the attribute; its mode never carries set-ID bits.
  if (capabilities) EXPECT_EQ(attribute(dir / "a.py.bak", "security.capability"), CAPABILITY);
  for (const char* name : {"c.py", "d.py"}) {
    EXPECT_EQ(read_bytes(dir / "theirs" / name), FIXED) << name;
    EXPECT_EQ(mode_of(dir / "theirs" / name), 02775u) << name;
  }
  if (!capabilities) std::printf("note: security.capability cannot be set here; not tested\n");
  if (!flags) std::printf("note: no inode flags on this file system; not tested\n");
}

}  // namespace
}  // namespace ostrivane

namespace ostrivane {
namespace {

// A chain of links is followed once: every link stays a link, the file at its end is repaired,
// and nothing but the backup (beside the name given) is added.
TEST(FixFileLinks, AChainOfLinksStaysAndOnlyItsEndIsRepaired) {
  // link.py leads to hop.py, which leads to real/mod.py, so two links are followed before the
  // file.
  TempDir dir;
  write_bytes(dir / "real" / "mod.py", FIXABLE);
  fs::create_symlink("real/mod.py", dir / "hop.py");
  fs::create_symlink("hop.py", dir / "link.py");
  FixOptions options;
  options.root = open_folder_root(dir.path());
  EXPECT_EQ(fix_file(dir / "link.py", options), 1u);
  EXPECT_TRUE(fs::is_symlink(dir / "link.py"));
  EXPECT_TRUE(fs::is_symlink(dir / "hop.py"));
  EXPECT_EQ(read_bytes(dir / "real" / "mod.py"), FIXED);
  EXPECT_EQ(read_bytes(dir / "link.py.bak"), FIXABLE);
  // real still holds only mod.py: nothing is added beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);
}

// In a folder this user may not write, neither a backup nor a recovery copy can be made: the
// file is refused before a byte of it changes.
TEST(FixFilePermissions, AFileInAFolderThisUserMayNotWriteIsLeftAsItIs) {
  if (!testing::can_run_unprivileged())
    GTEST_SKIP() << "cannot drop to an unprivileged user here, so permissions cannot be tested";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  write_bytes(dir / "locked" / "open.py", FIXABLE);
  fs::permissions(dir / "locked" / "open.py", fs::perms::all);
  // locked is 0755 for its owner, so the unprivileged user may read and write open.py (0777) but
  // cannot create any file beside it.
  fs::permissions(dir / "locked", fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
  const fs::path path = dir / "locked" / "open.py";
  // With a backup, the repair fails on writing the .bak. Without one, it fails because the
  // recovery copy cannot be written, and both failures come before the file changes.
  const std::string seen = run_unprivileged([&] {
    FixOptions without_backup;
    without_backup.backup = false;
    return failure_of([&] { fix_file(path); }) + "\n" +
           failure_of([&] { fix_file(path, without_backup); });
  });
  EXPECT_EQ(seen, "cannot write " + path.native() + ".bak: Permission denied\ncannot fix " +
                      path.native() + ": its recovery copy cannot be written (Permission denied)");
  EXPECT_EQ(read_bytes(path), FIXABLE);
  // The folder still holds only open.py after both attempts.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "locked"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace ostrivane
