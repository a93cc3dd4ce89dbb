// Repairing files: the two edits, what is and is not written, backups and file-system hazards.
#include "files/repair.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "analysis/token.h"
#include "analysis/utf8.h"
#include "files/test_support.h"
#include "files/text_file.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::mode_of;
using testing::read_bytes;
using testing::run_unprivileged;
using testing::write_bytes;

std::string utf8(SourceView text) { return encode_utf8(text); }

TEST(ApplyFixToSource, InsertsROrTurnsUIntoR) {
  const struct {
    std::u32string src;
    std::size_t token_start;
    std::string prefix;
    std::u32string expected;
  } cases[] = {
      {U"\"\"\"\\d\"\"\"", 0, "", U"r\"\"\"\\d\"\"\""},
      {U"x = u\"\"\"\\w\"\"\"", 4, "u", U"x = r\"\"\"\\w\"\"\""},
      {U"U'''\\d'''", 0, "U", U"r'''\\d'''"},
      {U"f\"\"\"\\d{x}\"\"\"", 0, "f", U"fr\"\"\"\\d{x}\"\"\""},
      {U"y=F'''\\d'''", 2, "F", U"y=Fr'''\\d'''"},
      {U"\u00e9 = '''\\d'''", 4, "", U"\u00e9 = r'''\\d'''"},
      // Right after a name or keyword an r alone would join it: "returnr" is another name.
      {U"return'''\\d'''", 6, "", U"return r'''\\d'''"},
      {U"x = a if'''\\d''' else b", 8, "", U"x = a if r'''\\d''' else b"},
      {U"\u00e9'''\\d'''", 1, "", U"\u00e9 r'''\\d'''"},
      {U"(1,'''\\d''')", 3, "", U"(1,r'''\\d''')"},
      // Python drops a leading byte-order mark, so nothing joins it.
      {U"\uFEFF'''\\d'''", 1, "", U"\uFEFFr'''\\d'''"},
  };
  for (const auto& c : cases) {
    Hit hit;
    hit.token_start = c.token_start;
    hit.quote_index = c.prefix.size();
    hit.index = c.token_start + c.prefix.size();
    hit.prefix = c.prefix;
    EXPECT_EQ(utf8(apply_fix_to_source(c.src, hit)), utf8(c.expected)) << utf8(c.src);
  }
  Hit outside;
  outside.index = 10;
  outside.token_start = 10;
  EXPECT_THROW(apply_fix_to_source(U"short", outside), std::out_of_range);
}

const char* const THREE_FIXABLE =
    "import re\n"
    "A = \"\"\"\\d+\"\"\"  # line 2\n"
    "B = '''\\n is valid'''\n"
    "C = '''plain'''\n"
    "D = r'''\\d'''\n"
    "\n\n\n\n"
    "def f():\n"  // line 10
    "    u'''Doc \\s string.'''\n"
    "    return f\"\"\"{1}\\w\"\"\"\n"
    "\n";

TEST(FixFile, RepairsEveryFixableLiteralAndNothingElse) {
  TempDir dir;
  const std::string original = THREE_FIXABLE;
  write_bytes(dir / "mod.py", original);
  EXPECT_EQ(fix_file(dir / "mod.py"), 3u);
  EXPECT_EQ(read_bytes(dir / "mod.py"),
            "import re\n"
            "A = r\"\"\"\\d+\"\"\"  # line 2\n"
            "B = '''\\n is valid'''\n"
            "C = '''plain'''\n"
            "D = r'''\\d'''\n"
            "\n\n\n\n"
            "def f():\n"
            "    r'''Doc \\s string.'''\n"
            "    return fr\"\"\"{1}\\w\"\"\"\n"
            "\n");
  EXPECT_EQ(read_bytes(dir / "mod.py.bak"), original);
  // A second run finds nothing to do and keeps the first backup.
  EXPECT_EQ(fix_file(dir / "mod.py"), 0u);
  EXPECT_EQ(read_bytes(dir / "mod.py.bak"), original);
}

TEST(FixFile, WritesNothingWhenNothingIsFixable) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"review and skip only", "a = '''\\n'''\nb = b'''\\d'''\nc = r'''\\d'''\nd = '''x'''\n"},
      {"rejected by the tokenizer", "a = '''\\d'''\nb = \"\"\"never closed\n"},
      {"empty", ""},
  };
  TempDir dir;
  for (const auto& c : cases) {
    write_bytes(dir / "mod.py", c.text);
    EXPECT_EQ(fix_file(dir / "mod.py"), 0u) << c.name;
    EXPECT_EQ(read_bytes(dir / "mod.py"), c.text) << c.name;
    EXPECT_FALSE(fs::exists(dir / "mod.py.bak")) << c.name;
  }
}

TEST(FixFile, LineEndsBecomeLineFeedsAndABomStays) {
  TempDir dir;
  write_bytes(dir / "crlf.py", "a = 1\r\nb = '''\\d'''\r\n");
  write_bytes(dir / "bom.py", "\xEF\xBB\xBF" "b = '''\\d'''\n");
  EXPECT_EQ(fix_file(dir / "crlf.py"), 1u);
  EXPECT_EQ(fix_file(dir / "bom.py"), 1u);
  EXPECT_EQ(read_bytes(dir / "crlf.py"), "a = 1\nb = r'''\\d'''\n");
  EXPECT_EQ(read_bytes(dir / "crlf.py.bak"), "a = 1\nb = '''\\d'''\n");
  EXPECT_EQ(read_bytes(dir / "bom.py"), "\xEF\xBB\xBF" "b = r'''\\d'''\n");
  EXPECT_EQ(read_bytes(dir / "bom.py.bak"), "\xEF\xBB\xBF" "b = '''\\d'''\n");
}

TEST(FixFile, ARepairNeverJoinsANameAndASecondRunFindsNothing) {
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"keyword", "def f():\n    return'''\\d'''\n", "def f():\n    return r'''\\d'''\n"},
      {"mark before the literal", "\xEF\xBB\xBF'''\\d'''\nx = 1\n",
       "\xEF\xBB\xBFr'''\\d'''\nx = 1\n"},
      {"mark before a name", "\xEF\xBB\xBFx = '''\\d'''\n", "\xEF\xBB\xBFx = r'''\\d'''\n"},
      {"template string", "x = t'''\\d'''\n", "x = tr'''\\d'''\n"},
      {"template string, upper case", "x = T'''\\d{y}'''\n", "x = Tr'''\\d{y}'''\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    write_bytes(dir / "mod.py", c.before);
    EXPECT_EQ(fix_file(dir / "mod.py"), 1u) << c.name;
    EXPECT_EQ(read_bytes(dir / "mod.py"), c.after) << c.name;
    EXPECT_EQ(fix_file(dir / "mod.py"), 0u) << c.name;
  }
}

TEST(FixFile, EscapeInvalidDoublesBackslashesAfterAByteOrderMarkToo) {
  TempDir dir;
  write_bytes(dir / "mod.py", "\xEF\xBB\xBF" "a = b'''\\d\\n'''\nb = '''\\s'''\n");
  const FixPlan plan = fix_file(dir / "mod.py", true);
  EXPECT_EQ(plan.count, 1u);
  EXPECT_EQ(plan.escaped, 1u);
  EXPECT_TRUE(plan.left_alone.empty());
  EXPECT_EQ(read_bytes(dir / "mod.py"), "\xEF\xBB\xBF" "a = b'''\\\\d\\n'''\nb = r'''\\s'''\n");
  const FixPlan again = fix_file(dir / "mod.py", true);
  EXPECT_EQ(again.count + again.escaped, 0u);
}

TEST(FixFile, FailsWithoutWritingOnUnreadableOrUnanalysableFiles) {
  TempDir dir;
  const std::string base = dir.path().native();
  write_bytes(dir / "latin1.py", "s = '''\\d caf\xE9'''\n");
  write_bytes(dir / "indent.py", "if x:\n        a = '''\\d'''\n    b = 2\n");
  ASSERT_EQ(::mkfifo((dir / "fifo.py").c_str(), 0644), 0);
  const struct {
    const char* name;
    std::string message;
  } cases[] = {
      {"latin1.py", "cannot fix " + base +
                        "/latin1.py: not valid UTF-8 (left unchanged so that no bytes are lost)"},
      {"indent.py", "unindent does not match any outer indentation level (line 3)"},
      {"fifo.py", "cannot read " + base + "/fifo.py: not a regular file"},
      {"missing.py", "cannot open " + base + "/missing.py: No such file or directory"},
  };
  for (const auto& c : cases) {
    try {
      fix_file(dir / c.name);
      ADD_FAILURE() << c.name << " was fixed";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    EXPECT_FALSE(fs::exists(dir / (std::string(c.name) + ".bak"))) << c.name;
  }
  EXPECT_EQ(read_bytes(dir / "latin1.py"), "s = '''\\d caf\xE9'''\n");
  EXPECT_THROW(fix_file(dir / "indent.py"), IndentationError);
}

TEST(FixFileHazards, ABackupLinkIsReplacedNeverWrittenThrough) {
  TempDir outside;
  TempDir dir;
  write_bytes(outside / "precious.txt", "keep me\n");
  write_bytes(dir / "mod.py", "x = '''\\d'''\n");
  fs::create_symlink(outside / "precious.txt", dir / "mod.py.bak");
  EXPECT_EQ(fix_file(dir / "mod.py"), 1u);
  EXPECT_EQ(read_bytes(outside / "precious.txt"), "keep me\n");
  EXPECT_FALSE(fs::is_symlink(dir / "mod.py.bak"));
  EXPECT_EQ(read_bytes(dir / "mod.py.bak"), "x = '''\\d'''\n");
  EXPECT_EQ(read_bytes(dir / "mod.py"), "x = r'''\\d'''\n");
}

TEST(FixFileHazards, TheBackupIsAsPrivateAsTheFile) {
  TempDir dir;
  write_bytes(dir / "secret.py", "x = '''\\d'''\n");
  write_bytes(dir / "secret.py.bak", "older backup\n");
  ::chmod((dir / "secret.py").c_str(), 0600);
  ::chmod((dir / "secret.py.bak").c_str(), 0644);
  write_bytes(dir / "open.py", "x = '''\\d'''\n");
  ::chmod((dir / "open.py").c_str(), 0755);
  EXPECT_EQ(fix_file(dir / "secret.py"), 1u);
  EXPECT_EQ(fix_file(dir / "open.py"), 1u);
  EXPECT_EQ(mode_of(dir / "secret.py"), 0600u);
  EXPECT_EQ(mode_of(dir / "secret.py.bak"), 0600u);
  EXPECT_EQ(mode_of(dir / "open.py.bak"), 0755u);
}

TEST(FixFileHazards, ABackupThatIsAFolderFailsTheFileCleanly) {
  TempDir dir;
  write_bytes(dir / "mod.py", "x = '''\\d'''\n");
  fs::create_directory(dir / "mod.py.bak");
  try {
    fix_file(dir / "mod.py");
    ADD_FAILURE() << "fixed despite the folder";
  } catch (const FileError& e) {
    EXPECT_EQ(e.what(), "cannot write " + (dir / "mod.py.bak").native() + ": Is a directory");
  }
  EXPECT_EQ(read_bytes(dir / "mod.py"), "x = '''\\d'''\n");
  EXPECT_TRUE(fs::is_directory(dir / "mod.py.bak"));
}

TEST(FixFileHazards, AFileReachedThroughALinkStaysALink) {
  TempDir dir;
  fs::create_directory(dir / "real");
  write_bytes(dir / "real" / "mod.py", "x = '''\\d'''\n");
  ::chmod((dir / "real" / "mod.py").c_str(), 0750);
  fs::create_symlink("real/mod.py", dir / "link.py");
  EXPECT_EQ(fix_file(dir / "link.py"), 1u);
  EXPECT_TRUE(fs::is_symlink(dir / "link.py"));
  EXPECT_EQ(read_bytes(dir / "real" / "mod.py"), "x = r'''\\d'''\n");
  EXPECT_EQ(mode_of(dir / "real" / "mod.py"), 0750u);
  // The backup stands beside the name that was fixed.
  EXPECT_EQ(read_bytes(dir / "link.py.bak"), "x = '''\\d'''\n");
  EXPECT_FALSE(fs::exists(dir / "real" / "mod.py.bak"));
}

TEST(FixFileHazards, InvalidUtf8NamesAreFixedThroughTheirRealPath) {
  TempDir dir;
  const fs::path path = dir / "caf\xE9.py";
  write_bytes(path, "x = '''\\d'''\n");
  EXPECT_EQ(fix_file(path), 1u);
  EXPECT_EQ(read_bytes(path), "x = r'''\\d'''\n");
  EXPECT_EQ(read_bytes(dir / "caf\xE9.py.bak"), "x = '''\\d'''\n");
}

TEST(FixFileHazards, UnwritableTargetsFailAndKeepTheText) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  fs::create_directory(dir / "locked");
  write_bytes(dir / "readonly.py", "x = '''\\d'''\n");
  write_bytes(dir / "locked" / "mod.py", "x = '''\\d'''\n");
  ::chmod((dir / "readonly.py").c_str(), 0444);
  ::chmod((dir / "locked" / "mod.py").c_str(), 0666);
  ::chmod((dir / "locked").c_str(), 0555);
  const std::string messages = run_unprivileged([&] {
    std::string out;
    for (const fs::path& path : {dir / "readonly.py", dir / "locked" / "mod.py"}) {
      try {
        out += std::to_string(fix_file(path)) + " fixed\n";
      } catch (const FileError& e) {
        out += std::string(e.what()) + "\n";
      }
    }
    return out;
  });
  EXPECT_EQ(messages, "cannot write " + (dir / "readonly.py").native() +
                          ": Permission denied\n"
                          "cannot write " + (dir / "locked" / "mod.py.bak").native() +
                          ": Permission denied\n");
  EXPECT_EQ(read_bytes(dir / "readonly.py"), "x = '''\\d'''\n");
  EXPECT_EQ(read_bytes(dir / "locked" / "mod.py"), "x = '''\\d'''\n");
  // The read-only file's backup was written before the file itself failed.
  EXPECT_EQ(read_bytes(dir / "readonly.py.bak"), "x = '''\\d'''\n");
}

}  // namespace
}  // namespace ostrivane
