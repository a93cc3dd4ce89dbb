// Scanning one file: line ends, bad bytes, a BOM, and every failure as one "read-error" record.
#include "files/scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "files/test_support.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_bytes;

// One line per record: "line:col status prefix reason".
std::string dump(const std::vector<Hit>& hits) {
  // Joins the records into one string, so a mismatch in any field shows every record at once in
  // the failure message.
  std::string out;
  for (const Hit& h : hits) {
    out += std::to_string(h.line) + ":" + std::to_string(h.col) + " " + std::string(h.status) +
           " [" + h.prefix + "] " + std::string(h.reason) + "\n";
  }
  return out;
}

// The reason a prefix-less literal gets when its only escapes are unrecognized; the tests compare
// reasons verbatim, so this text must track the scanner's wording.
const std::string FIXABLE_7 = "Only invalid/unrecognized escapes found; r prefix can be added.";

TEST(ScanFile, ReportsTheSamePositionsWhateverTheLineEndsOrBytes) {
  // Lines count from 1 and columns from 0 at the opening quotes, not the prefix: in "z = u'''" the
  // u is column 4 and the quotes are column 5, so every case below must give exactly these two
  // records.
  const std::string expected = "2:4 fixable [] " + FIXABLE_7 + "\n5:5 fixable [u] " +
                               "Only invalid/unrecognized escapes found; u prefix can be "
                               "replaced with r in Python 3.\n";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"lf", "x = 1\ny = \"\"\"\\d\n\"\"\"\n# caf\xC3\xA9\nz = u'''\\w'''\n"},
      {"crlf", "x = 1\r\ny = \"\"\"\\d\r\n\"\"\"\r\n# caf\xC3\xA9\r\nz = u'''\\w'''\r\n"},
      {"cr", "x = 1\ry = \"\"\"\\d\r\"\"\"\r# caf\xC3\xA9\rz = u'''\\w'''\r"},
      {"bad bytes", "x = 1\ny = \"\"\"\\d\n\"\"\"\n# caf\xE9\nz = u'''\\w'''\n"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // The same file is rewritten for each case; the comment line holds either valid UTF-8 or a
    // lone 0xE9 byte, and neither may shift a position or turn into a read-error.
    write_bytes(dir / "mod.py", c.bytes);
    EXPECT_EQ(dump(scan_file(dir / "mod.py")), expected) << c.name;
  }
}

TEST(ScanFile, ABomCountsAsOneCharacterOfTheFirstLineButIsNotAnalysed) {
  TempDir dir;
  write_bytes(dir / "bom.py", "\xEF\xBB\xBFx = \"\"\"\\d\"\"\"\n");
  // The three-byte mark counts as one character, so x is column 1 and the quotes are column 5.
  EXPECT_EQ(dump(scan_file(dir / "bom.py")), "1:5 fixable [] " + FIXABLE_7 + "\n");
  // Right after the mark: Python drops the mark, so r"""...""" there is a raw literal.
  write_bytes(dir / "bom.py", "\xEF\xBB\xBF\"\"\"\\d\"\"\"\n");
  const std::vector<Hit> hits = scan_file(dir / "bom.py");
  EXPECT_EQ(dump(hits), "1:1 fixable [] " + FIXABLE_7 + "\n");
  ASSERT_EQ(hits.size(), 1u);
  // token_start and index also count the mark as one position, so they are 1 rather than 3.
  EXPECT_EQ(hits[0].token_start, 1u);
  EXPECT_EQ(hits[0].index, 1u);
  write_bytes(dir / "bom.py", "\xEF\xBB\xBFr\"\"\"\\d\"\"\"\n");
  EXPECT_TRUE(scan_file(dir / "bom.py").empty());
  write_bytes(dir / "bom.py", "\xEF\xBB\xBFx = '''open\n");
  // An unclosed literal is still reported, and its column also counts the mark as one.
  EXPECT_EQ(scan_file(dir / "bom.py").at(0).col, 5u);
}

TEST(ScanFile, EmptyAndPlainFilesGiveNoRecords) {
  TempDir dir;
  write_bytes(dir / "empty.py", "");
  // A docstring with no escapes and a raw literal both give nothing to report.
  write_bytes(dir / "plain.py", "'''doc'''\nx = r'''\\d'''\n");
  EXPECT_TRUE(scan_file(dir / "empty.py").empty());
  EXPECT_TRUE(scan_file(dir / "plain.py").empty());
}

TEST(ScanFile, EveryFailureIsOneReadErrorRecord) {
  TempDir dir;
  const std::string base = dir.path().native();
  // A named pipe and a folder named like a source file must each be refused as not a regular file
  // rather than read.
  ASSERT_EQ(::mkfifo((dir / "fifo.py").c_str(), 0644), 0);
  fs::create_directory(dir / "folder.py");
  write_bytes(dir / "indent.py", "if x:\n        a = '''\\d'''\n    b = 2\n");
  const struct {
    const char* name;
    std::string reason;
  } cases[] = {
      {"missing.py", "cannot open " + base + "/missing.py: No such file or directory"},
      {"fifo.py", "cannot read " + base + "/fifo.py: not a regular file"},
      {"folder.py", "cannot read " + base + "/folder.py: not a regular file"},
      {"indent.py", "unindent does not match any outer indentation level (line 3)"},
  };
  for (const auto& c : cases) {
    // A default Hit has every position 0 and every other field empty, so comparing whole records
    // also checks that a read-error fills in nothing but status and reason.
    Hit expected;
    expected.status = "read-error";
    expected.reason = c.reason;
    EXPECT_EQ(scan_file(dir / c.name), std::vector<Hit>{expected}) << c.name;
  }
}

TEST(ScanFile, ALexicalFailureIsAReviewRecordNotAnError) {
  TempDir dir;
  write_bytes(dir / "open.py", "x = '''\\d'''\ny = \"\"\"never closed\n");
  const std::vector<Hit> hits = scan_file(dir / "open.py");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].status, "review");
  // rfind from position 0 is a starts-with test on the reason.
  EXPECT_EQ(hits[0].reason.rfind("Tokenizer reported a possible unclosed string: ", 0), 0u);
  EXPECT_EQ(hits[0].line, 2u);
}

}  // namespace
}  // namespace ostrivane

namespace ostrivane {
namespace {

// The view of one literal is the scan's own judgement of it: its record, where it lies and its
// escapes marked by whether CPython reports them, in every kind of f-string section.
TEST(LookAtLiteral, GivesTheScansRecordWithThePlaceAndTheMarks) {
  using Marks = std::vector<EscapeMark>;
  struct Case {
    const char* name;
    std::string_view src;
    // Lines count from 1; columns count code points from 0 and point at the opening quotes, so "y
    // = U'''" gives 5.
    std::size_t line;
    std::size_t col;
    std::string_view literal;  // the text from start to end; empty: nothing there
    std::string_view status;
    Marks marks;  // in text positions
  };
  // Marks are byte ranges in src: "a = '''x''' + " is 14 bytes, so the quotes start at 14, \d
  // spans 17 to 19 and \n spans 19 to 21. Any mark of true alongside false ones makes the record
  // review; only false marks leave it fixable.
  const Case cases[] = {
      {"plain, second on the line",
       "a = '''x''' + \"\"\"\\d\\n\"\"\"\n",
       1,
       14,
       "\"\"\"\\d\\n\"\"\"",
       STATUS_REVIEW,
       {{17, 19, false}, {19, 21, true}}},
      {"u prefix over two lines",
       "x = 1\ny = U'''\n\\w'''\n",
       2,
       5,
       "U'''\n\\w'''",
       STATUS_FIXABLE,
       {{15, 17, false}}},
      {"f-string: a nested literal is not a section",
       "f'''\\d{'\\n'}\\s'''\n",
       1,
       1,
       "f'''\\d{'\\n'}\\s'''",
       STATUS_FIXABLE,
       {{4, 6, false}, {12, 14, false}}},
      {"f-string: the text of an = field is a section",
       "f'''{len(\"\\t\")=}\\d'''\n",
       1,
       1,
       "f'''{len(\"\\t\")=}\\d'''",
       STATUS_REVIEW,
       {{10, 12, true}, {16, 18, false}}},
      {"f-string: a format spec is a section",
       "f'''{x:%Y\\-%m}'''\n",
       1,
       1,
       "f'''{x:%Y\\-%m}'''",
       STATUS_REVIEW,
       {{9, 11, false}}},
      {"template string", "t'''\\d'''\n", 1, 1, "t'''\\d'''", STATUS_FIXABLE, {{4, 6, false}}},
      {"byte-order mark",
       "\xEF\xBB\xBFx = \"\"\"\\d\"\"\"\n",
       1,
       5,
       "\"\"\"\\d\"\"\"",
       STATUS_FIXABLE,
       {{10, 12, false}}},
      {"columns count code points, marks count bytes",
       "\xC3\xA9 = '''\\\xC3\xA9\\d'''\n",
       1,
       4,
       "'''\\\xC3\xA9\\d'''",
       STATUS_FIXABLE,
       {{8, 11, true}, {11, 13, false}}},
      {"a backslash that ends an f-string section before a field",
       "f'''\\{x}d\\n'''\n",
       1,
       1,
       "f'''\\{x}d\\n'''",
       STATUS_REVIEW,
       {{4, 5, false}, {9, 11, true}}},
      {"a single-quoted string is not one", "x = '\\d'\n", 1, 4, "", STATUS_SKIP, {}},
      {"nothing at that place", "x = '''\\d'''\n", 1, 5, "", STATUS_SKIP, {}},
      {"tokenizer fails before it", "x = 'abc\ny = '''\\d'''\n", 2, 4, "", STATUS_SKIP, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A default SourceEncoding and all_strings false, so a single-quoted string must give no look.
    const std::optional<LiteralLook> look = look_at_literal(c.src, SourceEncoding{}, c.line, c.col);
    if (c.literal.empty()) {
      EXPECT_FALSE(look.has_value());
      continue;
    }
    ASSERT_TRUE(look.has_value());
    // repair.start and repair.end are byte offsets into src, covering any prefix through the
    // closing quotes.
    EXPECT_EQ(c.src.substr(look->repair.start, look->repair.end - look->repair.start), c.literal);
    EXPECT_EQ(look->hit.status, c.status);
    EXPECT_EQ(look->repair.marks, c.marks);
    // The same record as the scan's.
    const std::vector<Hit> hits = find_triple_strings(c.src);
    EXPECT_TRUE(
        std::any_of(hits.begin(), hits.end(), [&](const Hit& h) { return h == look->hit; }));
  }
}

}  // namespace
}  // namespace ostrivane
