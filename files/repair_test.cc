// Repairing files: the two edits, what is and is not written, backups and file-system hazards.
#include "files/repair.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "analysis/token.h"
#include "analysis/utf8.h"
#include "files/test_support.h"
#include "files/text_file.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::read_bytes;
using testing::run_unprivileged;
using testing::TempDir;
using testing::write_bytes;

TEST(ApplyFixToSource, InsertsROrTurnsUIntoR) {
  const struct {
    std::string src;
    std::size_t byte_start;
    std::string prefix;
    std::string expected;
  } cases[] = {
      {"\"\"\"\\d\"\"\"", 0, "", "r\"\"\"\\d\"\"\""},
      {"x = u\"\"\"\\w\"\"\"", 4, "u", "x = r\"\"\"\\w\"\"\""},
      {"U'''\\d'''", 0, "U", "r'''\\d'''"},
      {"f\"\"\"\\d{x}\"\"\"", 0, "f", "fr\"\"\"\\d{x}\"\"\""},
      {"y=F'''\\d'''", 2, "F", "y=Fr'''\\d'''"},
      {"\u00e9 = '''\\d'''", 5, "", "\u00e9 = r'''\\d'''"},
      // Right after a name or keyword an r alone would join it: "returnr" is another name.
      {"return'''\\d'''", 6, "", "return r'''\\d'''"},
      {"x = a if'''\\d''' else b", 8, "", "x = a if r'''\\d''' else b"},
      {"\u00e9'''\\d'''", 2, "", "\u00e9 r'''\\d'''"},
      {"(1,'''\\d''')", 3, "", "(1,r'''\\d''')"},
      // Python drops a leading byte-order mark, so nothing joins it.
      {"\uFEFF'''\\d'''", 3, "", "\uFEFFr'''\\d'''"},
  };
  // The Hit is built as the fix reads it: quote_index counts the prefix letters before the quote,
  // and byte_index is the quote's byte offset. For "y=F'''\\d'''" that gives byte_start 2,
  // quote_index 1 and byte_index 3.
  for (const auto& c : cases) {
    Hit hit;
    hit.byte_start = c.byte_start;
    hit.quote_index = c.prefix.size();
    hit.byte_index = c.byte_start + c.prefix.size();
    hit.prefix = c.prefix;
    EXPECT_EQ(apply_fix_to_source(c.src, hit), c.expected) << c.src;
  }
  // A Hit at offset 10 lies past the end of the five-byte "short", so it must throw out_of_range
  // instead of editing outside the text.
  Hit outside;
  outside.byte_index = 10;
  outside.byte_start = 10;
  EXPECT_THROW(apply_fix_to_source("short", outside), std::out_of_range);
}

// Three literals here need repair: A (no prefix, with the invalid escape \d), the u docstring in f
// (u becomes r) and the f-string (f becomes fr). B holds only the valid escape \n, C has no escape
// and D is already raw, so all three must come through byte for byte.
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

// fix_file returns how many literals it repaired. It rewrites the file in place and saves the
// bytes it read to a sibling whose name has ".bak" appended.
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
  // The backup must hold the untouched text, not the repaired one.
  EXPECT_EQ(read_bytes(dir / "mod.py.bak"), original);
  // A second run finds nothing to do and keeps the first backup.
  EXPECT_EQ(fix_file(dir / "mod.py"), 0u);
  EXPECT_EQ(read_bytes(dir / "mod.py.bak"), original);
}

// None of these may cause a write. The first holds only a valid escape, a bytes literal, a raw
// literal and a plain one. The second has a fixable first line, but its other literal is never
// closed, so the whole file is refused. The third is empty.
TEST(FixFile, WritesNothingWhenNothingIsFixable) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"review and skip only", "a = '''\\n'''\nb = b'''\\d'''\nc = r'''\\d'''\nd = '''x'''\n"},
      {"rejected by the tokenizer", "a = '''\\d'''\nb = \"\"\"never closed\n"},
      {"empty", ""},
  };
  // One folder serves every case; since no case may create mod.py.bak, the existence check stays
  // meaningful for the cases that follow.
  TempDir dir;
  for (const auto& c : cases) {
    write_bytes(dir / "mod.py", c.text);
    EXPECT_EQ(fix_file(dir / "mod.py"), 0u) << c.name;
    EXPECT_EQ(read_bytes(dir / "mod.py"), c.text) << c.name;
    EXPECT_FALSE(fs::exists(dir / "mod.py.bak")) << c.name;
  }
}

// Line ends of every kind, a byte-order mark and multi-byte characters must pass through
// unchanged, with only prefix letters inserted or swapped. A ByteEdit is {offset, bytes replaced,
// new text}. In the plan checked below, "a = 1\r\n" is 7 bytes, so the r for b's literal goes in
// at 7 + 4 = 11, and the U at 25 is replaced by one r.
TEST(FixFile, ChangesOnlyThePrefixLettersAndBacksUpTheExactBytes) {
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"CR LF", "a = 1\r\nb = '''\\d\r\n'''\r\nc = u'''\\w'''\r\n",
       "a = 1\r\nb = r'''\\d\r\n'''\r\nc = r'''\\w'''\r\n"},
      {"lone CR", "a = 1\rb = '''\\d\r'''\rc = 2", "a = 1\rb = r'''\\d\r'''\rc = 2"},
      {"mixed, no final line end", "a = 1\r\nb = 2\rc = 3\nreturn'''\\d'''",
       "a = 1\r\nb = 2\rc = 3\nreturn r'''\\d'''"},
      {"lone CR before CR LF", "a = 1\r\r\nb = '''\\d'''\r\n\r\r\nc = '''\\w'''",
       "a = 1\r\r\nb = r'''\\d'''\r\n\r\r\nc = r'''\\w'''"},
      {"several on a line, blank CR LF lines between",
       "x = '''\\d''', u'''\\w'''\r\n\r\n\r\ny = '''\\s''' + U'''\\S'''\r\n",
       "x = r'''\\d''', r'''\\w'''\r\n\r\n\r\ny = r'''\\s''' + r'''\\S'''\r\n"},
      {"mark and non-ASCII",
       "\xEF\xBB\xBF\xC3\xA9 = 1\r\n\xF0\x9F\x90\x8D = f'''\\d{\xC3\xA9}'''\r\n",
       "\xEF\xBB\xBF\xC3\xA9 = 1\r\n\xF0\x9F\x90\x8D = fr'''\\d{\xC3\xA9}'''\r\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    write_bytes(dir / "mod.py", c.before);
    // Removing the backup left by the previous case ensures the .bak checked below was made by
    // this case's run.
    fs::remove(dir / "mod.py.bak");
    // The planned edits, applied to the same bytes, must equal what fix_file writes, and the
    // plan's count must equal fix_file's result. This keeps the plan and the real run from
    // disagreeing.
    const BytesRepair repair = plan_repair(c.before);
    EXPECT_EQ(apply_edits(c.before, repair.edits), c.after) << c.name;
    EXPECT_EQ(fix_file(dir / "mod.py"), repair.counts.total()) << c.name;
    EXPECT_EQ(read_bytes(dir / "mod.py"), c.after) << c.name;
    EXPECT_EQ(read_bytes(dir / "mod.py.bak"), c.before) << c.name;
  }
  // The edits are offsets of the bytes as they are, past the CR LF pairs before them.
  EXPECT_EQ(plan_repair("a = 1\r\nb = '''\\d'''\r\nc = U'''\\d'''").edits,
            (std::vector<ByteEdit>{{11, 0, "r"}, {25, 1, "r"}}));
  // A lone \xE9 byte is not valid UTF-8, so planning throws NotUtf8Error instead of computing
  // offsets.
  EXPECT_THROW(plan_repair("x = '''\\d \xE9'''"), NotUtf8Error);
}

// apply_edits needs edits sorted by offset, not overlapping, and inside the text; an offset equal
// to the text's length appends.
TEST(ApplyEdits, RefusesEditsOutOfOrderOrOutside) {
  // "abcdef" with X over byte 0, "-" inserted at 3 and "!" at 6 (the end) gives "Xbc-def!".
  EXPECT_EQ(apply_edits("abcdef", {{0, 1, "X"}, {3, 0, "-"}, {6, 0, "!"}}), "Xbc-def!");
  // Descending offsets are refused.
  EXPECT_THROW(apply_edits("abc", {{2, 0, "x"}, {1, 0, "y"}}), std::out_of_range);
  // The first edit covers bytes 0 and 1, so an edit at 1 overlaps it.
  EXPECT_THROW(apply_edits("abc", {{0, 2, "x"}, {1, 0, "y"}}), std::out_of_range);
  // Replacing 2 bytes from offset 2 would reach byte 4 of a 3-byte text.
  EXPECT_THROW(apply_edits("abc", {{2, 2, "x"}}), std::out_of_range);
  // Offset 4 lies past the end of "abc".
  EXPECT_THROW(apply_edits("abc", {{4, 0, "x"}}), std::out_of_range);
}

// Each repaired file must be stable. A second run returning 0 shows that the inserted r did not
// merge into a name and that no new fixable literal appeared. Template strings t and T take the r
// after their letter, as f does.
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

// escape_invalid handles literals that cannot take an r because they also hold valid escapes such
// as \n or \t. In these, each invalid escape's backslash is doubled and the valid escapes are
// kept. Counts are per literal, not per escape: "\q\t\q" has two backslashes doubled yet counts as
// one escaped literal.
TEST(FixFile, EscapeInvalidDoublesBackslashesInTheBytesAsTheyAre) {
  // Each file repaired with escape_invalid: its bytes after, the literals given r and escaped,
  // and the backup holding exactly the bytes before; a second run changes nothing.
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    // Expected number of literals given an r prefix.
    std::size_t raw_prefix;
    // Expected number of literals whose invalid escapes were doubled.
    std::size_t escaped;
  };
  const std::vector<Case> cases = {
      {"mark",
       "\xEF\xBB\xBF"
       "a = b'''\\d\\n'''\nb = '''\\s'''\n",
       "\xEF\xBB\xBF"
       "a = b'''\\\\d\\n'''\nb = r'''\\s'''\n",
       1, 1},
      {"CR LF", "a = '''\\d\r\n\\n'''\r\nb = '''\r\n\\w'''\r\n",
       "a = '''\\\\d\r\n\\n'''\r\nb = r'''\r\n\\w'''\r\n", 1, 1},
      {"lone CR, no final line end", "x = 1\ra = '''\\q\\t\\q'''", "x = 1\ra = '''\\\\q\\t\\\\q'''",
       0, 1},
      {"after non-ASCII text", "s = '\xC3\xA9\xE2\x82\xAC'; a = '''\xF0\x9F\x99\x82\\d\\n'''\n",
       "s = '\xC3\xA9\xE2\x82\xAC'; a = '''\xF0\x9F\x99\x82\\\\d\\n'''\n", 0, 1},
  };
  TempDir dir;
  FixOptions options;
  options.escape_invalid = true;
  for (const Case& c : cases) {
    write_bytes(dir / "mod.py", c.before);
    // repair_file reports its counts and, in left_alone, the literals it did not repair; here
    // every literal must be handled.
    const FixResult result = repair_file(dir / "mod.py", options);
    EXPECT_EQ(result.counts.raw_prefix, c.raw_prefix) << c.name;
    EXPECT_EQ(result.counts.escaped, c.escaped) << c.name;
    EXPECT_TRUE(result.left_alone.empty()) << c.name;
    EXPECT_EQ(read_bytes(dir / "mod.py"), c.after) << c.name;
    EXPECT_EQ(read_bytes(dir / "mod.py.bak"), c.before) << c.name;
    // A second run with the same options must find nothing, since a doubled backslash no longer
    // forms an invalid escape.
    EXPECT_EQ(fix_file(dir / "mod.py", options), 0u) << c.name;
  }
}

// With every string literal, a literal inside an f-string's field is repaired too, between
// the f-string's own repairs on either side of it, in one pass over the bytes.
TEST(FixFile, EveryLiteralRepairsLiteralsNestedInFields) {
  TempDir dir;
  // The f-string holds the valid \n, so it cannot take an r; its \d and \q are doubled instead,
  // giving one escaped literal. The '\w' inside its field and w's '\s' each gain an r, giving
  // raw_prefix 2.
  const std::string before = "v = f\"\\n\\d{'\\w'}\\q\"\r\nw = '\\s'\r\n";
  write_bytes(dir / "mod.py", before);
  FixOptions options;
  options.escape_invalid = true;
  options.all_strings = true;
  const FixResult result = repair_file(dir / "mod.py", options);
  EXPECT_EQ(result.counts.raw_prefix, 2u);
  EXPECT_EQ(result.counts.escaped, 1u);
  EXPECT_EQ(read_bytes(dir / "mod.py"), "v = f\"\\n\\\\d{r'\\w'}\\\\q\"\r\nw = r'\\s'\r\n");
  EXPECT_EQ(read_bytes(dir / "mod.py.bak"), before);
  EXPECT_EQ(fix_file(dir / "mod.py", options), 0u);
}

// Without options, fix_file leaves both literals, since each holds the valid \n. With
// escape_invalid, the plan escapes only the first.
TEST(FixFile, EscapeInvalidOnlyWhenAskedAndNamesTheLiteralsItLeavesAlone) {
  TempDir dir;
  const std::string text = "a = '''\\d\\n'''\nb = '''\\777\\d\\n'''\n";
  write_bytes(dir / "mod.py", text);
  EXPECT_EQ(fix_file(dir / "mod.py"), 0u);
  EXPECT_EQ(read_bytes(dir / "mod.py"), text);
  FixOptions options;
  options.escape_invalid = true;
  const FixPlan plan = plan_fix(dir / "mod.py", options);
  EXPECT_EQ(plan.counts.escaped, 1u);
  ASSERT_EQ(plan.left_alone.size(), 1u);
  EXPECT_EQ(plan.left_alone[0].line, 2u);
  EXPECT_EQ(plan.left_alone[0].col, 4u);
  // plan.repaired is the whole text as it would be written, with only the first line changed.
  EXPECT_EQ(plan.repaired, "a = '''\\\\d\\n'''\nb = '''\\777\\d\\n'''\n");
}

// Repairing one literal leaves every other literal of the file as it is, and counts only it.
// The place is the record's (its column at the quotes); in Latin-1 it counts characters.
TEST(FixFile, OnlyTheLiteralAskedForIsRepaired) {
  // only names one literal by the line and column of its quotes. In "the second of three", "b =
  // b'''" puts the prefix at column 4 and the quotes at 5. The first line's literal is fixable yet
  // stays unrepaired and uncounted. "none starts there" asks for column 4, the b prefix, so
  // nothing changes.
  struct Case {
    const char* name;
    std::string before;
    LiteralStart only;
    std::string after;
  };
  // In the Latin-1 case, "s = '\xE9'; a = b" spans columns 0 to 13 with the é as one column. That
  // puts a's quotes at 14, and c's literal is left alone.
  const std::vector<Case> cases = {
      {"the second of three",
       "a = '''\\d'''\nb = b'''\\d\\n'''\nc = b'''\\w'''\n",
       {2, 5},
       "a = '''\\d'''\nb = b'''\\\\d\\n'''\nc = b'''\\w'''\n"},
      {"a fixable one",
       "a = '''\\d'''\nb = b'''\\d'''\n",
       {1, 4},
       "a = r'''\\d'''\nb = b'''\\d'''\n"},
      {"after Latin-1 text",
       "# coding: latin-1\ns = '\xE9'; a = b'''\\d'''; c = b'''\\d'''\n",
       {2, 14},
       "# coding: latin-1\ns = '\xE9'; a = b'''\\\\d'''; c = b'''\\d'''\n"},
      {"none starts there", "a = b'''\\d'''\n", {1, 4}, "a = b'''\\d'''\n"},
  };
  for (const Case& c : cases) {
    FixOptions options;
    options.escape_invalid = true;
    options.only = c.only;
    const FixPlan plan = plan_bytes(c.before, options);
    EXPECT_EQ(plan.repaired, c.after) << c.name;
    // The count is 1 exactly when the chosen literal changed, so no other literal is ever counted.
    EXPECT_EQ(plan.counts.total(), c.before == c.after ? 0u : 1u) << c.name;
    EXPECT_TRUE(plan.left_alone.empty()) << c.name;
  }
}

TEST(FixFile, FailsWithoutWritingOnUnreadableOrUnanalysableFiles) {
  TempDir dir;
  // Messages name the path as given, so the expected messages are built from the folder's native
  // path.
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
  // The refused Latin-1 file keeps its exact bytes.
  EXPECT_EQ(read_bytes(dir / "latin1.py"), "s = '''\\d caf\xE9'''\n");
  // The indentation failure must have the type IndentationError, not just any exception type.
  EXPECT_THROW(fix_file(dir / "indent.py"), IndentationError);
}

// A symlink at the backup name must be replaced by a plain file holding the old text. The file it
// pointed to, outside the folder, keeps its bytes.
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

// The backup takes the file's mode. An existing 0644 backup of a 0600 file ends as 0600, and a new
// backup of a 0755 file is made 0755. The fixed file keeps its own mode.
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

// A folder at the backup name makes fix_file throw FileError naming the .bak path; the file keeps
// its text and the folder stays.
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

// Fixing through a relative symlink edits the target. link.py stays a link, and the target keeps
// its mode 0750.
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
  // No backup is made beside the target.
  EXPECT_FALSE(fs::exists(dir / "real" / "mod.py.bak"));
}

// The name holds the lone byte \xE9, which is not valid UTF-8. The file and its backup must still
// be reached by that exact byte name.
TEST(FixFileHazards, InvalidUtf8NamesAreFixedThroughTheirRealPath) {
  TempDir dir;
  const fs::path path = dir / "caf\xE9.py";
  write_bytes(path, "x = '''\\d'''\n");
  EXPECT_EQ(fix_file(path), 1u);
  EXPECT_EQ(read_bytes(path), "x = r'''\\d'''\n");
  EXPECT_EQ(read_bytes(dir / "caf\xE9.py.bak"), "x = '''\\d'''\n");
}

// Two cases are checked. For the 0444 file, the write of the file itself fails. For the writable
// file inside the 0555 folder, creating its backup fails. Both files keep their text.
TEST(FixFileHazards, UnwritableTargetsFailAndKeepTheText) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  fs::create_directory(dir / "locked");
  write_bytes(dir / "readonly.py", "x = '''\\d'''\n");
  write_bytes(dir / "locked" / "mod.py", "x = '''\\d'''\n");
  ::chmod((dir / "readonly.py").c_str(), 0444);
  ::chmod((dir / "locked" / "mod.py").c_str(), 0666);
  ::chmod((dir / "locked").c_str(), 0555);
  // Each attempt adds one line, either a count or the FileError message, so one comparison checks
  // both outcomes in order.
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
                          "cannot write " +
                          (dir / "locked" / "mod.py.bak").native() + ": Permission denied\n");
  EXPECT_EQ(read_bytes(dir / "readonly.py"), "x = '''\\d'''\n");
  EXPECT_EQ(read_bytes(dir / "locked" / "mod.py"), "x = '''\\d'''\n");
  // Refused before anything is written: no read-only backup is left to block a later run.
  EXPECT_FALSE(fs::exists(dir / "readonly.py.bak"));
}

// Undo puts back the backup's bytes, keeping the file's permissions, unless the file or its
// backup no longer holds what the repair read and wrote; then nothing is written.
TEST(UndoRepair, PutsTheBackupBackOnlyOverWhatTheRepairWrote) {
  // Each case alters something after the repair and gives the message undo must throw, with the
  // file's path replaced by FILE.
  struct Case {
    const char* name;
    std::function<void(const fs::path& file)> meanwhile;  // after the repair
    std::string error;  // what() after "cannot undo FILE: " or the like; "" when undone
  };
  const std::string original = "def f():\n    \"\"\"Matches \\d.\"\"\"\n";
  const std::string repaired = "def f():\n    r\"\"\"Matches \\d.\"\"\"\n";
  const std::vector<Case> cases = {
      {"undone", [](const fs::path&) {}, ""},
      {"file edited", [](const fs::path& file) { write_bytes(file, "x = 1\n"); },
       "cannot undo FILE: it has changed since it was fixed"},
      {"backup edited",
       [](const fs::path& file) { write_bytes(file.string() + ".bak", "y = 2\n"); },
       "cannot undo FILE: its backup FILE.bak has changed since it was fixed"},
      {"backup removed", [](const fs::path& file) { fs::remove(file.string() + ".bak"); },
       "cannot open FILE.bak: No such file or directory"},
      {"backup a link",
       [](const fs::path& file) {
         const std::string backup = file.string() + ".bak";
         // The backup's bytes move to .old, and a link to them takes the .bak name. The content is
         // unchanged but reached only through a link, which undo must refuse to open.
         fs::rename(backup, file.string() + ".old");
         fs::create_symlink(file.string() + ".old", backup);
       },
       "cannot open FILE.bak: Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir / "mod.py";
    write_bytes(file, original);
    // Mode 0640 is set before the repair and checked after every case, so neither the repair nor
    // the undo may change it.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const FixResult fixed = repair_file(file);
    ASSERT_EQ(read_bytes(file), repaired) << c.name;
    c.meanwhile(file);
    // When undo fails, it must leave the file exactly as it was at this point.
    const std::string before_undo = read_bytes(file);
    std::string error;
    try {
      // undo_repair receives the bytes the repair read and wrote, and must detect a file or backup
      // that no longer matches them before writing.
      undo_repair(file, fixed.original, fixed.repaired);
    } catch (const FileError& e) {
      error = e.what();
    }
    // Every occurrence is replaced, because the backup message names both FILE and FILE.bak.
    for (std::size_t at; (at = error.find(file.string())) != std::string::npos;) {
      error.replace(at, file.string().size(), "FILE");
    }
    EXPECT_EQ(error, c.error) << c.name;
    // A successful undo restores the original bytes; any failure leaves the file as it was before
    // the undo.
    EXPECT_EQ(read_bytes(file), c.error.empty() ? original : before_undo) << c.name;
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << c.name;
  }
}

}  // namespace
}  // namespace ostrivane
