// Hostile folders on real temporary trees, through the scan and fix functions and through
// ostrivane-cli: link loops, links leading out, dangling links, FIFOs, unreadable entries,
// awkward names, existing backups and files that change between scan and fix.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/utf8.h"
#include "files/collect.h"
#include "files/repair.h"
#include "files/scan.h"
#include "files/text_file.h"
#include "tests/hostile_support.h"

namespace ostrivane::hostile {
namespace {

using testing::gather_py_files_at;
using testing::py_files_of;

// One fixable literal on line 2, column 4, and what fixing it gives.
constexpr std::string_view FIXABLE = "def f():\n    \"\"\"Match \\d+ here.\"\"\"\n";
// The same text with one r before the opening quotes, so a repair adds exactly one byte.
constexpr std::string_view FIXED = "def f():\n    r\"\"\"Match \\d+ here.\"\"\"\n";

// Keeps the order of the given paths, so comparing with a literal list also checks the order in
// which the listing returned them.
std::vector<std::string> names_of(const std::vector<fs::path>& paths, const fs::path& root) {
  std::vector<std::string> out;
  for (const fs::path& p : paths) out.push_back(p.lexically_relative(root).native());
  return out;
}

// Splits on '\n' without making an empty line after a final newline: "a\n\nb\n" gives {"a", "",
// "b"}, and "" gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Whole-line match, so "1 file(s) failed." is not found inside "11 file(s) failed.".
bool has_line(const std::string& text, std::string_view line) {
  const std::vector<std::string> lines = lines_of(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// GTEST_SKIP returns from the test, so every check above the macro still counts and only the
// command-line part is skipped.
#define SKIP_WITHOUT_CLI() \
  if (cli_path().empty()) GTEST_SKIP() << "ostrivane-cli was not built"

// Links to "." and ".." must not be descended into, and a link to itself that ends in .py is
// listed by name but fails when it is read.
TEST(HostileTree, LinkLoopsAreWalkedOnce) {
  TempDir tree;
  fs::create_directories(tree / "pkg");
  write_bytes(tree / "pkg/a.py", FIXABLE);
  fs::create_directory_symlink(".", tree / "pkg/loop");
  fs::create_directory_symlink("..", tree / "pkg/up");
  fs::create_symlink("self.py", tree / "self.py");  // a link to itself, named like a source file

  // Only two names come back: a walk through loop or up would have repeated pkg/a.py under other
  // paths.
  EXPECT_EQ(names_of(py_files_of(tree.path(), true), tree.path()),
            (std::vector<std::string>{"pkg/a.py", "self.py"}));
  // Scanning the self-link gives one read-error row that names the file instead of throwing;
  // repairing it throws FileError.
  const std::vector<Hit> hits = scan_file(tree / "self.py");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].status, "read-error");
  EXPECT_NE(hits[0].reason.find("self.py"), std::string::npos) << hits[0].reason;
  EXPECT_THROW(fix_file(tree / "self.py"), FileError);

  SKIP_WITHOUT_CLI();
  const RunResult scan = run_cli({"scan", tree.path()});
  EXPECT_EQ(scan.exit_code, 1) << scan.err;
  // One fixable row for pkg/a.py and one read-error row for self.py.
  EXPECT_EQ(lines_of(scan.out).size(), 2u) << scan.out;
  // Columns in command-line rows count from 1: the literal at column 4 is shown as 5.
  EXPECT_TRUE(scan.out.starts_with(tree.path().native() + "/pkg/a.py:2:5: fixable: ")) << scan.out;
  // The unreadable link counts both as a scanned file and as an error.
  EXPECT_TRUE(has_line(scan.err, "Scanned 2 file(s) | 1 fixable | 0 review | 1 error(s)"))
      << scan.err;

  // The loop is named as a file that cannot be read, which fails the run.
  const Snapshot before = snapshot(tree.path());
  const RunResult fix = run_cli({"fix", tree.path()});
  EXPECT_EQ(fix.exit_code, 1) << fix.err;
  EXPECT_TRUE(has_line(fix.err, "1 file(s) failed.")) << fix.err;
  // Only the repaired file and its new backup change; the links and self.py keep their snapshot
  // entries.
  EXPECT_EQ(changed_paths(before, snapshot(tree.path())),
            (std::vector<std::string>{"pkg/a.py", "pkg/a.py.bak"}));
  EXPECT_EQ(read_bytes(tree / "pkg/a.py"), FIXED);
  EXPECT_EQ(read_bytes(tree / "pkg/a.py.bak"), FIXABLE);
}

// A link to a folder outside the tree is left out in both modes, including one whose name ends in
// .py.
TEST(HostileTree, LinksToFoldersOutsideAreNotFollowed) {
  TempDir outside;
  write_bytes(outside / "victim.py", FIXABLE);
  TempDir tree;
  write_bytes(tree / "own.py", "x = 1\n");
  fs::create_directory_symlink(outside.path(), tree / "out");
  fs::create_directory_symlink(outside.path(), tree / "out_named.py");

  for (bool recurse : {true, false}) {
    EXPECT_EQ(names_of(py_files_of(tree.path(), recurse), tree.path()),
              std::vector<std::string>{"own.py"})
        << "recurse " << recurse;
  }

  SKIP_WITHOUT_CLI();
  const Snapshot outside_before = snapshot(outside.path());
  const Snapshot tree_before = snapshot(tree.path());
  const RunResult scan = run_cli({"scan", tree.path()});
  // Exit code 0 with no rows: own.py has nothing to report.
  EXPECT_EQ(scan.exit_code, 0) << scan.out << scan.err;
  EXPECT_EQ(scan.out, "");
  EXPECT_TRUE(has_line(scan.err, "Scanned 1 file(s) | 0 fixable | 0 review | 0 error(s)"))
      << scan.err;
  const RunResult fix = run_cli({"fix", tree.path()});
  EXPECT_EQ(fix.exit_code, 0) << fix.err;
  // The fix touches neither the outside folder nor the tree.
  EXPECT_TRUE(changed_paths(outside_before, snapshot(outside.path())).empty());
  EXPECT_TRUE(changed_paths(tree_before, snapshot(tree.path())).empty());
}

// A dangling link named .py is listed when recursing; listing without recursion leaves it out, as
// the next check asserts.
TEST(HostileTree, DanglingLinkNamedPyIsReportedAndNothingIsCreated) {
  TempDir tree;
  fs::create_symlink("missing/target.py", tree / "x.py");

  EXPECT_EQ(names_of(py_files_of(tree.path(), true), tree.path()),
            std::vector<std::string>{"x.py"});
  EXPECT_TRUE(py_files_of(tree.path(), false).empty());
  const std::vector<Hit> hits = scan_file(tree / "x.py");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].status, "read-error");
  EXPECT_EQ(hits[0].line, 0u);
  EXPECT_NE(hits[0].reason.find("x.py"), std::string::npos) << hits[0].reason;
  const Snapshot before = snapshot(tree.path());
  // The failed fix must create nothing: no backup and no missing target folder.
  EXPECT_THROW(fix_file(tree / "x.py"), FileError);
  EXPECT_TRUE(changed_paths(before, snapshot(tree.path())).empty());

  SKIP_WITHOUT_CLI();
  const RunResult scan = run_cli({"scan", tree.path()});
  EXPECT_EQ(scan.exit_code, 1);
  // A read-error row uses the same path:line:col: status: reason shape as a literal row.
  EXPECT_TRUE(scan.out.starts_with(tree.path().native() + "/x.py:0:0: read-error: ")) << scan.out;
  const RunResult fix = run_cli({"fix", tree.path()});
  EXPECT_EQ(fix.exit_code, 1);
  // The fix names the failed file with the program name and "cannot open".
  EXPECT_TRUE(fix.err.starts_with("ostrivane-cli: cannot open " + (tree / "x.py").native()))
      << fix.err;
  EXPECT_TRUE(changed_paths(before, snapshot(tree.path())).empty());
}

// A FIFO named like a source file must be reported, never opened for reading.
TEST(HostileTree, FifoNamedPyNeverBlocks) {
  TempDir tree;
  // Mode 0666; mkfifo makes the special file without any reader or writer attached.
  ASSERT_EQ(::mkfifo((tree / "x.py").c_str(), 0666), 0);
  write_bytes(tree / "y.py", FIXABLE);

  EXPECT_EQ(names_of(py_files_of(tree.path(), true), tree.path()),
            (std::vector<std::string>{"x.py", "y.py"}));
  const std::vector<Hit> hits = scan_file(tree / "x.py");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].status, "read-error");
  EXPECT_NE(hits[0].reason.find("not a regular file"), std::string::npos) << hits[0].reason;
  EXPECT_THROW(fix_file(tree / "x.py"), FileError);

  SKIP_WITHOUT_CLI();
  const RunResult scan = run_cli({"scan", tree.path()});
  // timed_out must stay false: a scan that waited on the FIFO would never finish by itself.
  EXPECT_FALSE(scan.timed_out);
  EXPECT_EQ(scan.exit_code, 1);
  EXPECT_TRUE(scan.out.starts_with(tree.path().native() + "/x.py:0:0: read-error: ")) << scan.out;
  // Named directly, it is not a folder nor a regular file: refused or reported, never read.
  const RunResult direct = run_cli({"scan", (tree / "x.py").native()});
  EXPECT_FALSE(direct.timed_out);
  // Only a non-zero exit and the name are required; refusing the argument or reporting it both
  // pass.
  EXPECT_NE(direct.exit_code, 0);
  EXPECT_NE((direct.out + direct.err).find("x.py"), std::string::npos);
  const RunResult fix = run_cli({"fix", tree.path()});
  EXPECT_FALSE(fix.timed_out);
  // The FIFO fails the run, while y.py beside it is still repaired.
  EXPECT_EQ(fix.exit_code, 1) << fix.err;
  EXPECT_TRUE(has_line(
      fix.err, "ostrivane-cli: cannot read " + (tree / "x.py").native() + ": not a regular file"))
      << fix.err;
  EXPECT_EQ(read_bytes(tree / "y.py"), FIXED);
  // symlink_status shows it is still a FIFO, not replaced by a regular file.
  EXPECT_EQ(fs::symlink_status(tree / "x.py").type(), fs::file_type::fifo);
}

// Permission checks need a user the mode bits apply to, so the listing, scan and fix run as
// "nobody".
TEST(HostileTree, UnlistableFolderAndUnreadableFile) {
  if (!can_run_unprivileged())
    GTEST_SKIP() << "cannot drop to an unprivileged user here, so permissions cannot be tested";
  TempDir tree;
  // The tree itself is opened to all, so only the modes set below decide what "nobody" can reach.
  fs::permissions(tree.path(), fs::perms::all);  // reachable by "nobody"
  write_bytes(tree / "ok.py", FIXABLE);
  write_bytes(tree / "locked.py", FIXABLE);
  fs::create_directory(tree / "secret");
  write_bytes(tree / "secret/hidden.py", FIXABLE);
  write_bytes(tree / "readonly.py", FIXABLE);
  // When the test runs as root, ok.py is handed to "nobody", so the one file the unprivileged fix
  // is expected to repair belongs to that user.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((tree / "ok.py").c_str(), NOBODY, NOBODY), 0);
  }
  // No permission bits: locked.py cannot be opened.
  fs::permissions(tree / "locked.py", fs::perms::none);
  // No permission bits: secret cannot be listed, so hidden.py stays unseen.
  fs::permissions(tree / "secret", fs::perms::none);
  // Readable but writable by no one, so the repair by "nobody" must fail.
  fs::permissions(tree / "readonly.py", fs::perms::owner_read | fs::perms::others_read);
  const Snapshot before = snapshot(tree.path());

  // run_unprivileged returns the lambda's string; all results are collected into it and checked
  // afterwards.
  const std::string seen = run_unprivileged([&] {
    std::string out;
    for (const std::string& name : names_of(py_files_of(tree.path(), true), tree.path()))
      out += name + " ";
    // Each unlisted folder has a reason and before, the index in the sorted files it comes ahead
    // of: secret sorts after the three files, so before is 3.
    for (const UnlistedFolder& folder : gather_py_files_at(tree.path(), true).unlisted)
      out += "| " + folder.reason + " before " + std::to_string(folder.before) + " ";
    // scan_file runs twice, once for the status and once for the reason.
    out += "| " + std::string(scan_file(tree / "locked.py")[0].status) + " " +
           std::string(scan_file(tree / "locked.py")[0].reason);
    try {
      // Listing the unlistable folder on its own must throw; " | listed" would mean it did not.
      py_files_of(tree / "secret", false);
      out += " | listed";
    } catch (const FileError& e) {
      out += std::string(" | ") + e.what();
    }
    try {
      // A repair of the read-only file must throw; " | written" would mean it went through.
      fix_file(tree / "readonly.py");
      out += " | written";
    } catch (const FileError& e) {
      out += std::string(" | ") + e.what();
    }
    return out;
  });
  const std::string denied = "cannot list " + (tree / "secret").native() + ": Permission denied";
  // Files sorted by name, then the folder failure, then the read-error row of locked.py.
  EXPECT_TRUE(
      seen.starts_with("locked.py ok.py readonly.py | " + denied + " before 3 | read-error "))
      << seen;
  // The remaining parts are only checked for words that must or must not appear.
  EXPECT_NE(seen.find("Permission denied"), std::string::npos) << seen;
  EXPECT_NE(seen.find("secret"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("listed"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("written"), std::string::npos) << seen;
  // The read-only file is untouched; its backup, if made, holds the same text.
  EXPECT_EQ(read_bytes(tree / "readonly.py"), FIXABLE);

  SKIP_WITHOUT_CLI();
  // The second argument runs the command line as "nobody".
  const RunResult scan = run_cli({"scan", tree.path()}, true);
  EXPECT_EQ(scan.exit_code, 1) << scan.err;
  // Three files are seen (not hidden.py); ok.py and readonly.py are fixable; the errors are
  // locked.py and the secret folder.
  EXPECT_TRUE(has_line(scan.err, "Scanned 3 file(s) | 2 fixable | 0 review | 2 error(s)"))
      << scan.out << scan.err;
  const std::string at = tree.path().native() + "/";
  EXPECT_TRUE(scan.out.starts_with(at + "locked.py:0:0: read-error: ")) << scan.out;
  // The folder row comes last, after the file rows, matching before 3.
  EXPECT_TRUE(scan.out.ends_with("\n" + at + "secret:0:0: read-error: " + denied + "\n"))
      << scan.out;
  // The chosen folder itself, in recursive mode: its row, counted.
  const RunResult top = run_cli({"scan", (tree / "secret").native()}, true);
  EXPECT_EQ(top.exit_code, 1) << top.err;
  // Naming the unlistable folder gives exactly one row for it and counts one error with no files.
  EXPECT_EQ(top.out, (tree / "secret").native() + ":0:0: read-error: " + denied + "\n");
  EXPECT_TRUE(has_line(top.err, "Scanned 0 file(s) | 0 fixable | 0 review | 1 error(s)"))
      << top.err;
  // Without recursion, only a non-zero exit and the folder's name are required.
  const RunResult unlisted = run_cli({"scan", "--no-recurse", (tree / "secret").native()}, true);
  EXPECT_NE(unlisted.exit_code, 0);
  EXPECT_NE(unlisted.err.find("secret"), std::string::npos) << unlisted.err;

  // The fix also runs as "nobody".
  const RunResult fix = run_cli({"fix", tree.path()}, true);
  EXPECT_EQ(fix.exit_code, 1) << fix.out << fix.err;
  EXPECT_NE(fix.err.find("readonly.py"), std::string::npos) << fix.err;
  // The unlisted folder's reason is printed after the program name.
  EXPECT_TRUE(has_line(fix.err, "ostrivane-cli: " + denied)) << fix.err;
  // The file it cannot read is named too: it may hold a literal to repair.
  EXPECT_TRUE(has_line(fix.err, "ostrivane-cli: cannot open " + (tree / "locked.py").native() +
                                    ": Permission denied"))
      << fix.err;
  // Two files are counted as failed.
  EXPECT_TRUE(has_line(fix.out + fix.err, "2 file(s) failed.")) << fix.out << fix.err;
  EXPECT_EQ(read_bytes(tree / "ok.py"), FIXED);
  EXPECT_EQ(read_bytes(tree / "ok.py.bak"), FIXABLE);
  EXPECT_EQ(read_bytes(tree / "readonly.py"), FIXABLE);
  EXPECT_EQ(read_bytes(tree / "secret/hidden.py"), FIXABLE);
  // Only ok.py, its backup and possibly a backup of readonly.py may change; secret/hidden.py and
  // locked.py stay as they were.
  for (const std::string& path : changed_paths(before, snapshot(tree.path())))
    EXPECT_TRUE(path == "ok.py" || path == "ok.py.bak" || path == "readonly.py.bak") << path;
}

// A chain of folders whose path is longer than PATH_MAX, made and removed one level at a time
// from its top (no path that long can be opened whole), with a file at its bottom.
class DeepChain {
 public:
  // 24 levels of "/" plus a 200-byte name add 4824 bytes to the path, which the test asserts is
  // longer than PATH_MAX.
  static constexpr int LEVELS = 24;

  // Each folder is made and opened relative to the descriptor of the one above, so no long path is
  // ever passed to the kernel; a failed open leaves dir at -1, which ends the loop and fails
  // EXPECT_GE.
  DeepChain(const fs::path& top, std::string_view bytes) : top_(top) {
    int dir = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < LEVELS && dir >= 0; ++level) {
      ::mkdirat(dir, name_.c_str(), 0755);
      const int next = ::openat(dir, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(dir);
      dir = next;
      // bottom_ is only a string: the full path is kept for comparison, never opened.
      bottom_ = (bottom_.empty() ? top.native() : bottom_) + "/" + name_;
    }
    EXPECT_GE(dir, 0);
    // The bottom file is written through the last folder's descriptor, with mode 0644.
    const int file = ::openat(dir, "deep.py", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(file);
    ::close(dir);
  }
  // Removes from the bottom up, reopening the chain from the top each time: depth 24 removes
  // deep.py and any backup, depth 23 then removes the 24th folder, and depth 0 removes the first.
  // A level that cannot be reached is skipped.
  ~DeepChain() {
    for (int depth = LEVELS; depth >= 0; --depth) {
      int dir = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      for (int level = 0; level < depth && dir >= 0; ++level) {
        const int next = ::openat(dir, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(dir);
        dir = next;
      }
      if (dir < 0) continue;
      if (depth == LEVELS) {
        ::unlinkat(dir, "deep.py", 0);
        ::unlinkat(dir, "deep.py.bak", 0);
      } else {
        ::unlinkat(dir, name_.c_str(), AT_REMOVEDIR);
      }
      ::close(dir);
    }
  }
  // Copying is deleted: two copies would each remove the same chain.
  DeepChain(const DeepChain&) = delete;
  DeepChain& operator=(const DeepChain&) = delete;
  // The full path, longer than PATH_MAX, as a string for comparisons and for code that must walk
  // to it.
  std::string file() const { return bottom_ + "/deep.py"; }
  // The bottom file's bytes, read one folder at a time.
  std::string read() const {
    // Reached one folder at a time like the constructor, then a single read of up to 4096 bytes,
    // which holds FIXED.
    int dir = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < LEVELS && dir >= 0; ++level) {
      const int next = ::openat(dir, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(dir);
      dir = next;
    }
    const int file = ::openat(dir, "deep.py", O_RDONLY | O_CLOEXEC);
    ::close(dir);
    std::string bytes(4096, '\0');
    const ssize_t n = file < 0 ? -1 : ::read(file, bytes.data(), bytes.size());
    ::close(file);
    // "(unreadable)" when the file cannot be opened or read.
    return n < 0 ? "(unreadable)" : bytes.substr(0, static_cast<std::size_t>(n));
  }
  // The name of the chain's top folder, the same at every level.
  std::string first() const { return name_; }

 private:
  fs::path top_;
  // 200 bytes per level, within the usual 255-byte limit for one name.
  std::string name_ = std::string(200, 'd');
  std::string bottom_;
};

// A file deeper than PATH_MAX must be found, scanned and repaired through its folders.
TEST(HostileTree, FilesDeeperThanPathMaxAreScannedAndRepaired) {
  if (!can_run_unprivileged())
    GTEST_SKIP() << "cannot drop to an unprivileged user here, so permissions cannot be tested";
  TempDir tree;
  fs::permissions(tree.path(), fs::perms::all);  // reachable by "nobody"
  write_bytes(tree / "a.py", FIXABLE);
  // The chain is built by the test's own user; "nobody" can traverse and read it through mode 0755
  // and 0644.
  const DeepChain deep(tree.path(), FIXABLE);
  ASSERT_GT(deep.file().size(), static_cast<std::size_t>(PATH_MAX));

  const std::string seen = run_unprivileged([&] {
    // As "nobody": two files and no unlisted folder.
    const PyFiles found = gather_py_files_at(tree.path(), true);
    std::string out =
        std::to_string(found.files.size()) + " " + std::to_string(found.unlisted.size());
    if (found.files.size() == 2) {
      // a.py sorts before the folder of 'd's, so the deep file is the second entry.
      out += found.files[1] == deep.file() ? " deep" : " other";
      const std::vector<Hit> hits = scan_file(found.files[1]);
      out += " | " + std::string(hits.at(0).status) + " " + std::to_string(hits.at(0).line);
    }
    return out;
  });
  EXPECT_EQ(seen, "2 0 deep | fixable 2");

  SKIP_WITHOUT_CLI();
  const RunResult scan = run_cli({"scan", tree.path()}, true);
  EXPECT_EQ(scan.exit_code, 1) << scan.err;
  EXPECT_TRUE(has_line(scan.err, "Scanned 2 file(s) | 2 fixable | 0 review | 0 error(s)"))
      << scan.err;
  // rel holds the deep file's full path, as built from tree.path().
  const std::string& rel = deep.file();
  const std::string reason(scan_file(tree / "a.py").at(0).reason);
  // The deep row is last and carries the same reason text as the identical a.py.
  EXPECT_TRUE(scan.out.ends_with("\n" + rel + ":2:5: fixable: " + reason + "\n")) << scan.out;

  // Both are repaired, the deep one reached one folder at a time from the folder named.
  const RunResult fix = run_cli({"fix", tree.path()});
  // The fix is run without dropping privileges.
  EXPECT_EQ(fix.exit_code, 0) << fix.err;
  EXPECT_EQ(read_bytes(tree / "a.py"), FIXED);
  EXPECT_TRUE(has_line(fix.err, "Fixed 2 string(s).")) << fix.err;
  // The repaired deep file is read back through the chain, one folder at a time.
  EXPECT_EQ(deep.read(), FIXED);
}

// Names with shell and glob characters, a newline, bytes that are not UTF-8 and a leading dash
// must reach the same files.
TEST(HostileTree, AwkwardNamesAreScannedAndFixedThroughTheirRealPaths) {
  const std::vector<std::string> names = {"with space.py",  "quote'\".py",  "br[a]{c}(d).py",
                                          "dollar$HOME.py", "new\nline.py", "bad\xff\xfe.py",
                                          "-dash.py",       "star*?.py",    "\xc3\xa9t\xc3\xa9.py"};
  TempDir tree;
  for (const std::string& name : names) write_bytes(tree / name, FIXABLE);

  // All nine names are listed and each scans as fixable.
  std::vector<fs::path> found = py_files_of(tree.path(), true);
  ASSERT_EQ(found.size(), names.size());
  for (const fs::path& path : found) {
    const std::vector<Hit> hits = scan_file(path);
    ASSERT_EQ(hits.size(), 1u) << path;
    EXPECT_EQ(hits[0].status, "fixable") << path;
  }
  // display_path quotes the path and writes bytes that are not UTF-8 in octal: 0xff becomes \377
  // and 0xfe becomes \376.
  EXPECT_EQ(display_path(tree / "bad\xff\xfe.py"),
            "\"" + tree.path().native() + "/bad\\377\\376.py\"");

  SKIP_WITHOUT_CLI();
  const RunResult json = run_cli({"scan", "--format", "json", tree.path()});
  EXPECT_EQ(json.exit_code, 1) << json.err;
  const std::vector<std::string> rows = lines_of(json.out);
  // One row per file: the newline in "new\nline.py" must not split a row.
  EXPECT_EQ(rows.size(), names.size()) << json.out;  // a newline in a name stays escaped
  // Even with a name holding 0xff 0xfe, the output must be valid UTF-8.
  EXPECT_EQ(sanitize_utf8(json.out), json.out) << "output is not valid UTF-8";
  for (const std::string& row : rows) EXPECT_NE(row.find("\"status\":"), std::string::npos) << row;
  EXPECT_NE(json.out.find("new\\nline.py"), std::string::npos) << json.out;

  const RunResult text = run_cli({"scan", tree.path()});
  EXPECT_EQ(text.exit_code, 1);
  EXPECT_EQ(sanitize_utf8(text.out), text.out) << "output is not valid UTF-8";
  EXPECT_TRUE(has_line(text.err, "Scanned 9 file(s) | 9 fixable | 0 review | 0 error(s)"))
      << text.err;
  // A file named directly, even one whose name starts with a dash.
  const RunResult one = run_cli({"scan", (tree / "-dash.py").native()});
  // A file whose name starts with a dash is passed here as a full path, so the run scans it and
  // finds its literal, giving exit 1.
  EXPECT_EQ(one.exit_code, 1) << one.err;

  const RunResult fix = run_cli({"fix", tree.path()});
  EXPECT_EQ(fix.exit_code, 0) << fix.err;
  EXPECT_TRUE(has_line(fix.out + fix.err, "Fixed 9 string(s).")) << fix.out << fix.err;
  for (const std::string& name : names) {
    EXPECT_EQ(read_bytes(tree / name), FIXED) << name;
    EXPECT_EQ(read_bytes(tree / (name + ".bak")), FIXABLE) << name;
  }
  // Each of the nine files plus its backup, and nothing else.
  EXPECT_EQ(snapshot(tree.path()).size(), 2 * names.size());
}

// Existing backups of four kinds: a stale file and a link out are replaced by a regular file, a
// folder fails its file, and a dangling link is replaced.
TEST(HostileTree, ExistingBackupsOfEveryKind) {
  TempDir outside;
  write_bytes(outside / "target.txt", "keep me\n");
  TempDir tree;
  for (const char* name : {"a.py", "b.py", "c.py", "d.py"}) write_bytes(tree / name, FIXABLE);
  write_bytes(tree / "a.py.bak", "stale backup\n");               // a file
  fs::create_symlink(outside / "target.txt", tree / "b.py.bak");  // a link out
  fs::create_directory(tree / "c.py.bak");                        // a folder
  write_bytes(tree / "c.py.bak/inside", "x");
  fs::create_symlink(outside / "not-there.txt", tree / "d.py.bak");  // a dangling link
  const Snapshot outside_before = snapshot(outside.path());

  EXPECT_EQ(fix_file(tree / "a.py"), 1u);
  EXPECT_EQ(read_bytes(tree / "a.py.bak"), FIXABLE);
  EXPECT_EQ(fix_file(tree / "b.py"), 1u);
  // b.py.bak is now a regular file with the old text, and the link's target outside keeps its
  // content.
  EXPECT_EQ(fs::symlink_status(tree / "b.py.bak").type(), fs::file_type::regular);
  EXPECT_EQ(read_bytes(tree / "b.py.bak"), FIXABLE);
  // A backup name held by a folder must make fix_file throw with that name.
  try {
    fix_file(tree / "c.py");
    ADD_FAILURE() << "a backup name held by a folder must fail the file";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("c.py.bak"), std::string::npos) << e.what();
  }
  EXPECT_EQ(read_bytes(tree / "c.py"), FIXABLE);
  // The folder and its content survive the failed repair.
  EXPECT_EQ(read_bytes(tree / "c.py.bak/inside"), "x");
  EXPECT_EQ(fix_file(tree / "d.py"), 1u);
  EXPECT_EQ(fs::symlink_status(tree / "d.py.bak").type(), fs::file_type::regular);
  EXPECT_TRUE(changed_paths(outside_before, snapshot(outside.path())).empty());

  SKIP_WITHOUT_CLI();
  // Resets the three repaired files and restores the link out, so the command line meets the same
  // cases again.
  for (const char* name : {"a.py", "b.py", "d.py"}) write_bytes(tree / name, FIXABLE);
  fs::remove(tree / "b.py.bak");
  fs::create_symlink(outside / "target.txt", tree / "b.py.bak");
  const RunResult fix = run_cli({"fix", tree.path()});
  // Exit 1 because c.py fails; the other three are still repaired.
  EXPECT_EQ(fix.exit_code, 1);
  EXPECT_NE(fix.err.find("c.py"), std::string::npos) << fix.err;
  EXPECT_TRUE(has_line(fix.out + fix.err, "Fixed 3 string(s).")) << fix.out << fix.err;
  EXPECT_TRUE(has_line(fix.out + fix.err, "1 file(s) failed.")) << fix.out << fix.err;
  EXPECT_EQ(read_bytes(tree / "c.py"), FIXABLE);
  for (const char* name : {"a.py", "b.py", "d.py"}) {
    EXPECT_EQ(read_bytes(tree / name), FIXED) << name;
    EXPECT_EQ(read_bytes(tree / (std::string(name) + ".bak")), FIXABLE) << name;
  }
  // The outside target stays unchanged after the command-line run too.
  EXPECT_TRUE(changed_paths(outside_before, snapshot(outside.path())).empty());
}

// fix_file must read each file again instead of trusting an earlier scan.
TEST(HostileTree, FileChangesBetweenScanAndFix) {
  constexpr std::string_view TWO = "\"\"\"\\d\"\"\"\n\"\"\"\\s\"\"\"\n";
  TempDir tree;
  for (const char* name : {"grew.py", "cleaned.py", "gone.py", "fifo.py", "binary.py", "dir.py"})
    write_bytes(tree / name, FIXABLE);
  // At scan time all six hold the same fixable literal.
  for (const char* name : {"grew.py", "cleaned.py", "gone.py", "fifo.py", "binary.py", "dir.py"})
    ASSERT_EQ(scan_file(tree / name).at(0).status, "fixable");

  write_bytes(tree / "grew.py", TWO);
  write_bytes(tree / "cleaned.py", "x = 1\n");
  fs::remove(tree / "gone.py");
  fs::remove(tree / "fifo.py");
  ASSERT_EQ(::mkfifo((tree / "fifo.py").c_str(), 0666), 0);
  write_bytes(tree / "binary.py", std::string(FIXABLE) + "\xff\n");
  fs::remove(tree / "dir.py");
  fs::create_directory(tree / "dir.py");
  const Snapshot before = snapshot(tree.path());

  // Two fixes: the literals in the file now, not the one the scan saw.
  EXPECT_EQ(fix_file(tree / "grew.py"), 2u);  // what is fixable now, not what the scan saw
  EXPECT_EQ(read_bytes(tree / "grew.py.bak"), TWO);
  // Nothing left to fix gives 0, with no backup written.
  EXPECT_EQ(fix_file(tree / "cleaned.py"), 0u);
  // A removed file, a FIFO, a file with an 0xff byte and a folder each make fix_file throw.
  for (const char* name : {"gone.py", "fifo.py", "binary.py", "dir.py"})
    EXPECT_THROW(fix_file(tree / name), FileError) << name;
  // Only grew.py and its backup change; cleaned.py gets no backup.
  EXPECT_EQ(changed_paths(before, snapshot(tree.path())),
            (std::vector<std::string>{"grew.py", "grew.py.bak"}));

  SKIP_WITHOUT_CLI();
  // The command line reads each file afresh when it repairs it.
  write_bytes(tree / "cleaned.py", FIXABLE);
  // The scan sees one fixable literal in cleaned.py before it is rewritten with two.
  ASSERT_EQ(run_cli({"scan", tree.path()}).exit_code, 1);
  write_bytes(tree / "cleaned.py", TWO);
  const RunResult fix = run_cli({"fix", tree.path()});
  // Both of cleaned.py's literals are fixed; grew.py has nothing left, so the 2 all come from
  // cleaned.py.
  EXPECT_TRUE(has_line(fix.out + fix.err, "Fixed 2 string(s).")) << fix.out << fix.err;
  EXPECT_EQ(read_bytes(tree / "cleaned.py.bak"), TWO);
  // binary.py is left byte for byte as it was.
  EXPECT_EQ(read_bytes(tree / "binary.py"), std::string(FIXABLE) + "\xff\n");
}

}  // namespace
}  // namespace ostrivane::hostile
