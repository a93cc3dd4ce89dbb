// Collecting Python files: ignored folders, names, links, order, and folders that fail.
#include "files/collect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "files/test_support.h"
#include "files/text_file.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;
using testing::py_files_of;
using testing::TempDir;
using testing::write_bytes;

// The collected paths relative to the folder, for compact expectations.
std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& folder) {
  // Each path must begin with the folder's text. Exactly that many bytes are cut off, which keeps
  // the leading separator, hence expectations such as "/a.py".
  std::vector<std::string> out;
  for (const fs::path& path : paths) {
    EXPECT_EQ(path.native().rfind(folder.native(), 0), 0u) << path;
    out.push_back(path.native().substr(folder.native().size()));
  }
  return out;
}

class GatherPyFiles : public ::testing::Test {
 protected:
  // The tree holds ignored folders at the top and deeper down ("node/build/inner"), a "Build"
  // differing only in case, a folder named "x.py", near-miss names ("tool.pyw", "stub.pyi", "py"),
  // and, below, links and a FIFO.
  void SetUp() override {
    for (const char* d : {"pkg", "pkg/deep", "build", "Build", "proj/.venv/lib", "x.py", "dist",
                          "__pycache__", ".git", "node/build/inner"}) {
      fs::create_directories(dir / d);
    }
    for (const char* f : {"b.py", "a.py", "Z.py", "UPPER.PY", "mixed.Py", "tool.pyw", "stub.pyi",
                          "py", "notes.txt", "pkg/mod.py", "pkg/deep/leaf.py", "build/gen.py",
                          "Build/kept.py", "proj/.venv/lib/site.py", "proj/app.py", "dist/out.py",
                          "__pycache__/c.py", ".git/hook.py", "node/build/inner/x.py"}) {
      write_bytes(dir / f, "x = 1\n");
    }
    // A link to a folder is neither walked nor listed, even with a .py name, while
    // "link_to_file.py" is listed.
    fs::create_symlink("pkg", dir / "linked_dir.py");
    fs::create_symlink("pkg", dir / "linked_dir");
    fs::create_symlink("a.py", dir / "link_to_file.py");
    fs::create_symlink("nowhere", dir / "dangling.py");
    // A FIFO is not a regular file, so only the recursive collection lists it, for the scan to
    // report.
    ASSERT_EQ(::mkfifo((dir / "pipe.py").c_str(), 0644), 0);
  }
  TempDir dir;
};

// Byte order puts upper-case letters before lower-case ones, so "/Build/kept.py", "/UPPER.PY" and
// "/Z.py" come first.
TEST_F(GatherPyFiles, RecursiveSkipsIgnoredFoldersAndLinkedFolders) {
  EXPECT_EQ(relative(py_files_of(dir.path(), true), dir.path()),
            (std::vector<std::string>{"/Build/kept.py", "/UPPER.PY", "/Z.py", "/a.py", "/b.py",
                                      "/dangling.py", "/link_to_file.py", "/mixed.Py", "/pipe.py",
                                      "/pkg/deep/leaf.py", "/pkg/mod.py", "/proj/app.py"}));
}

// Without recurse, "dangling.py" and "pipe.py" drop out because they do not lead to regular files,
// and no subfolder is entered.
TEST_F(GatherPyFiles, NonRecursiveListsOnlyRegularFilesOfTheFolder) {
  EXPECT_EQ(relative(py_files_of(dir.path(), false), dir.path()),
            (std::vector<std::string>{"/UPPER.PY", "/Z.py", "/a.py", "/b.py", "/link_to_file.py",
                                      "/mixed.Py"}));
}

// The trailing separator is kept and join_path adds none, so there is a single "/". The
// "pkg/../pkg" text is kept as written, not normalised.
TEST_F(GatherPyFiles, KeepsTheFolderTextUnchanged) {
  const fs::path with_slash = dir.path().native() + "/";
  const std::vector<fs::path> files = py_files_of(with_slash, false);
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files.front().native(), dir.path().native() + "/UPPER.PY");
  const fs::path dotted = dir.path() / "pkg" / ".." / "pkg";
  EXPECT_EQ(py_files_of(dotted, true).front().native(), dotted.native() + "/deep/leaf.py");
}

// A missing folder is no error when recursing, but without recurse it throws FileError with the
// system's reason text.
TEST(GatherPyFilesEdges, EmptyMissingAndUnlistableFolders) {
  TempDir dir;
  EXPECT_TRUE(py_files_of(dir.path(), true).empty());
  EXPECT_TRUE(py_files_of(dir.path(), false).empty());
  EXPECT_TRUE(py_files_of(dir / "missing", true).empty());
  try {
    py_files_of(dir / "missing", false);
    ADD_FAILURE() << "listed a missing folder";
  } catch (const FileError& e) {
    EXPECT_EQ(e.what(),
              "cannot list " + (dir / "missing").native() + ": No such file or directory");
  }
}

// The chosen folder is walked even when named "build"; its "venv" subfolder is still skipped.
TEST(GatherPyFilesEdges, TheChosenFolderIsWalkedWhateverItsName) {
  TempDir dir;
  fs::create_directories(dir / "build" / "venv");
  write_bytes(dir / "build" / "top.py", "");
  write_bytes(dir / "build" / "venv" / "inner.py", "");
  EXPECT_EQ(relative(py_files_of(dir / "build", true), dir / "build"),
            (std::vector<std::string>{"/top.py"}));
}

// A name that is not valid UTF-8 is collected as its raw bytes.
TEST(GatherPyFilesEdges, InvalidUtf8NamesAreCollectedAsTheirBytes) {
  TempDir dir;
  write_bytes(dir / "caf\xE9.py", "");
  EXPECT_EQ(relative(py_files_of(dir.path(), true), dir.path()),
            (std::vector<std::string>{"/caf\xE9.py"}));
}

TEST(IsPyName, ChecksTheLowerCasedEnding) {
  EXPECT_TRUE(is_py_name("a.py"));
  EXPECT_TRUE(is_py_name(".py"));
  EXPECT_TRUE(is_py_name("A.pY"));
  EXPECT_FALSE(is_py_name("py"));
  EXPECT_FALSE(is_py_name("a.pyw"));
  EXPECT_FALSE(is_py_name("a.pyi"));
  EXPECT_FALSE(is_py_name("a_py"));
}

}  // namespace
}  // namespace ostrivane

namespace ostrivane {
namespace {

// Example: "src//a.py" in "src" leaves "//a.py", and both separators are stripped to give "a.py".
TEST(PathInFolder, IsTheRestAfterTheFolderAndItsSeparators) {
  const struct {
    std::string_view file, folder, expected;
  } cases[] = {
      {"/src/pkg/a.py", "/src", "pkg/a.py"},
      {"/src/pkg/a.py", "/src/", "pkg/a.py"},
      {"src//a.py", "src", "a.py"},
      {"/other/a.py", "/src", "/other/a.py"},  // not below the folder: given whole
      {"/src", "/src", "/src"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_in_folder(c.file, c.folder), c.expected) << c.file;
}

}  // namespace
}  // namespace ostrivane
