// Reading source files: decoding, line ends, non-regular files, failures, names.
#include "files/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/utf8.h"
#include "files/test_support.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::read_bytes;
using testing::run_unprivileged;
using testing::TempDir;
using testing::write_bytes;

struct ReadCase {
  const char* name;
  std::string bytes;
  std::string text;
  bool valid;
};

// Each case gives the bytes on disk, the text expected and whether that text is valid UTF-8;
// "\r\r\n" gives two line ends, a lone CR and then one CR LF pair, and an invalid byte or a NUL
// passes through unchanged.
TEST(ReadTextFile, KeepsTheBytesAndTranslatesLineEnds) {
  const ReadCase cases[] = {
      {"empty", "", "", true},
      {"lf", "a\nb\n", "a\nb\n", true},
      {"crlf", "a\r\nb\r\n", "a\nb\n", true},
      {"lone cr", "a\rb\r", "a\nb\n", true},
      {"cr then crlf", "a\r\r\nb", "a\n\nb", true},
      {"mixed", "a\r\nb\nc\rd", "a\nb\nc\nd", true},
      {"bom kept", "\xEF\xBB\xBFx = 1\r\n", "\uFEFFx = 1\n", true},
      {"invalid bytes kept", "caf\xFF\r\n\xC3\xA9", "caf\xFF\n\xC3\xA9", false},
      {"nul", std::string("a\0b", 3), std::string("a\0b", 3), true},
  };
  TempDir dir;
  ReadBuffer buffer;  // reused from case to case, as a scan reuses it from file to file
  // Each case is read twice, once fresh and once into the shared buffer, so a short file read
  // after a longer one must not show leftover bytes of the longer one.
  for (const ReadCase& c : cases) {
    const fs::path path = dir / "case.py";
    write_bytes(path, c.bytes);
    const TextFile file = read_text_file(path);
    EXPECT_EQ(file.text, c.text) << c.name;
    EXPECT_EQ(is_valid_utf8(file.text), c.valid) << c.name;
    EXPECT_EQ(read_text_file(path, buffer), c.text) << c.name;
  }
}

TEST(ReadTextFile, ReadsALargeFileWhole) {
  TempDir dir;
  std::string bytes;
  // Every line ends in CR LF and each pair becomes one LF, so the text is exactly 100000 bytes
  // shorter than the file.
  for (int i = 0; i < 100000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  write_bytes(dir / "big.py", bytes);
  const TextFile file = read_text_file(dir / "big.py");
  EXPECT_EQ(file.text.size(), bytes.size() - 100000);
  EXPECT_EQ(file.text.substr(file.text.size() - 12), "\nline 99999\n");
}

TEST(ReadTextFile, FailsWithTheFileAndTheReason) {
  TempDir dir;
  const std::string base = dir.path().native();
  fs::create_directory(dir / "folder.py");
  ASSERT_EQ(::mkfifo((dir / "fifo.py").c_str(), 0644), 0);
  // device.py is a link, so the check must judge what it leads to and not the link itself.
  fs::create_symlink("/dev/null", dir / "device.py");
  // A link to nothing fails at the first lookup, with the missing-file reason rather than "not a
  // regular file".
  fs::create_symlink(dir / "nowhere", dir / "dangling.py");
  const struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"missing.py", "cannot open " + base + "/missing.py: No such file or directory"},
      {"folder.py", "cannot read " + base + "/folder.py: not a regular file"},
      // A FIFO without a writer would block a plain open or read forever.
      {"fifo.py", "cannot read " + base + "/fifo.py: not a regular file"},
      {"device.py", "cannot read " + base + "/device.py: not a regular file"},
      {"dangling.py", "cannot open " + base + "/dangling.py: No such file or directory"},
  };
  for (const auto& c : cases) {
    try {
      read_text_file(dir / c.name);
      ADD_FAILURE() << c.name << " was read";
    } catch (const FileError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(ReadTextFile, FailsOnAFileItMayNotRead) {
  TempDir dir;
  // The folder is opened to everyone, so only the file's own mode can refuse the read.
  fs::permissions(dir.path(), fs::perms::all);
  write_bytes(dir / "secret.py", "x = 1\n");
  fs::permissions(dir / "secret.py", fs::perms::owner_write);
  const std::string message = run_unprivileged([&] {
    try {
      read_text_file(dir / "secret.py");
      return std::string("read");
    } catch (const FileError& e) {
      return std::string(e.what());
    }
  });
  // The message comes from the open, because looking the file up needs only the folder's
  // permissions, which nobody has.
  EXPECT_EQ(message, "cannot open " + (dir / "secret.py").native() + ": Permission denied");
}

TEST(FileNames, InvalidUtf8NamesWorkThroughTheirRealPath) {
  TempDir dir;
  // The name holds a byte that is not UTF-8: the file must still be opened by its real bytes,
  // while messages show that byte as an octal escape inside quotes.
  const fs::path path = dir / "bad\xFF name.py";
  write_bytes(path, "x = 1\r\n");
  EXPECT_EQ(read_text_file(path).text, "x = 1\n");
  EXPECT_EQ(display_path(path), "\"" + dir.path().native() + "/bad\\377 name.py\"");
  try {
    read_text_file(dir / "gone\xFE.py");
    ADD_FAILURE() << "read a missing file";
  } catch (const FileError& e) {
    EXPECT_EQ(e.what(), "cannot open \"" + dir.path().native() +
                            "/gone\\376.py\": No such file or directory");
  }
}

// A name is shown bare only when nothing in it needs escaping; otherwise it is quoted whole, bytes
// with a named C escape such as \n or \a get that escape, and other unsafe bytes, including each
// byte of some valid multibyte characters, get a backslash and three octal digits.
TEST(FileNames, NamesThatCouldForgeOutputAreQuotedAsGitQuotesThem) {
  const struct {
    std::string_view name;
    std::string_view shown;
  } cases[] = {
      {"plain.py", "plain.py"},
      {"with space and \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD.py",
       "with space and \xC3\xA9t\xC3\xA9 \xE4\xB8\xAD.py"},
      {"a.py:1:4: fixable: ok\nevil.py", "\"a.py:1:4: fixable: ok\\nevil.py\""},
      {"\x1B]0;title\x07.py", "\"\\033]0;title\\a.py\""},
      {"\x1B[2J\b\t\v\f\r.py", "\"\\033[2J\\b\\t\\v\\f\\r.py\""},
      {"del\x7F nul\x01.py", "\"del\\177 nul\\001.py\""},
      {"csi\xC2\x9B.py", "\"csi\\302\\233.py\""},
      {"\xE2\x80\xAE.py", "\"\\342\\200\\256.py\""},
      {"\xD8\x9C \xE2\x80\x8E \xE2\x80\x8F \xE2\x81\xA6 \xE2\x81\xA9 \xE2\x80\xA8 \xE2\x80\xA9",
       "\"\\330\\234 \\342\\200\\216 \\342\\200\\217 \\342\\201\\246 \\342\\201\\251 "
       "\\342\\200\\250 \\342\\200\\251\""},
      {"back\\slash \"quoted\".py", "\"back\\\\slash \\\"quoted\\\".py\""},
      {"bad\xFF.py", "\"bad\\377.py\""},
      // A cut sequence, an encoded surrogate and an overlong slash are bytes, not characters.
      {"cut\xE2\x82 sur\xED\xA0\x80 over\xC0\xAF",
       "\"cut\\342\\202 sur\\355\\240\\200 over\\300\\257\""},
      // Characters next to the unsafe ones stay as they are inside the quotes.
      {"\xC3\xA9\n\xE2\x82\xAC", "\"\xC3\xA9\\n\xE2\x82\xAC\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_name(c.name), c.shown) << c.name;
}

}  // namespace
}  // namespace ostrivane
