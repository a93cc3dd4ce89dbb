// The text and GitHub Actions forms of a row, with every escape each form needs.
#include "cli/rows.h"

#include <gtest/gtest.h>

#include "files/path_info.h"
#include "files/path_text.h"

namespace ostrivane {
namespace {

Hit hit_of(std::size_t line, std::size_t col, std::string_view status, std::string_view reason) {
  Hit hit;
  hit.line = line;
  hit.col = col;
  hit.status = status;  // the tables' literals live as long as the program
  set_owned_reason(hit, std::string(reason));
  return hit;
}

Hit with_end(Hit hit, std::size_t end_line, std::size_t end_col) {
  hit.end_line = end_line;
  hit.end_col = end_col;
  return hit;
}

TEST(GithubRow, EscapesAsTheWorkflowCommandsDefine) {
  const struct {
    const char* path;
    Hit hit;
    const char* row;
  } cases[] = {
      {"src/a.py", with_end(hit_of(2, 4, "fixable", "Only invalid."), 3, 7),
       "::warning file=src/a.py,line=2,col=5,endLine=3,endColumn=8,title=Ostrivane "
       "fixable::Only invalid."},
      {"src/b.py", hit_of(1, 0, "review", "Bytes string; x"),
       "::warning file=src/b.py,line=1,col=1,title=Ostrivane review::Bytes string; x"},
      {"odd 100%,a:b\nc\r.py", hit_of(3, 0, "fixable", "50% done, a:b\nnext\rline"),
       "::warning file=odd 100%25%2Ca%3Ab%0Ac%0D.py,line=3,col=1,title=Ostrivane fixable::"
       "50%25 done, a:b%0Anext%0Dline"},
      {"pipe.py", hit_of(0, 0, "read-error", "cannot read pipe.py: not a regular file"),
       "::error file=pipe.py,title=Ostrivane read-error::cannot read pipe.py: not a regular file"},
      {"bad\xFF.py", hit_of(1, 0, "fixable", "x"),
       "::warning file=bad\xFF.py,line=1,col=1,title=Ostrivane fixable::x"},
  };
  for (const auto& c : cases) EXPECT_EQ(github_row(c.path, c.hit), c.row) << c.path;
}

TEST(TextRow, QuotesTheNameOnly) {
  // Columns count from 1, as GNU tools and editors count them; a whole file's row has none.
  EXPECT_EQ(text_row("a.py", hit_of(2, 4, "fixable", "Only \\d.")), "a.py:2:5: fixable: Only \\d.");
  EXPECT_EQ(text_row("a\nb.py", hit_of(1, 0, "review", "r")), "\"a\\nb.py\":1:1: review: r");
  EXPECT_EQ(text_row("p.py", hit_of(0, 0, "read-error", "x")), "p.py:0:0: read-error: x");
}

TEST(PathFromCwd, RelativeToTheWorkingDirectory) {
  // The expected paths are written with '/' and joined with the system's separator.
  const auto native = [](const char* path) { return native_path(path); };
  const std::string cwd = current_folder();
  EXPECT_EQ(path_from_cwd("./src//a.py"), native("src/a.py"));
  EXPECT_EQ(path_from_cwd(cwd + "/src/a.py"), native("src/a.py"));
  EXPECT_EQ(path_from_cwd("/nowhere-else/a.py"), native("/nowhere-else/a.py"));
  EXPECT_EQ(path_from_cwd("link/../a.py"), native("link/../a.py"));  // a link may lead elsewhere
  EXPECT_EQ(path_from_cwd("./"), ".");
}

}  // namespace
}  // namespace ostrivane
