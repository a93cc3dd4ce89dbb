// Exclude globs: names at any depth, whole relative paths, and the reach of *, ? and **.
#include "cli/excludes.h"

#include <gtest/gtest.h>

namespace ostrivane {
namespace {

TEST(GlobMatches, NamesPathsAndStars) {
  const struct {
    const char* pattern;
    const char* path;
    bool matches;
  } cases[] = {
      {"gen", "gen", true},
      {"gen", "src/gen/a.py", true},  // a folder takes everything below it
      {"gen", "src/generated/a.py", false},
      {"*.py", "src/deep/a.py", true},  // no '/': any name at any depth
      {"test_*.py", "tests/test_a.py", true},
      {"test_?.py", "tests/test_ab.py", false},
      {"src/gen", "src/gen/a.py", true},
      {"src/gen", "lib/src/gen/a.py", false},  // with '/': the whole path from its start
      {"src/*.py", "src/a.py", true},
      {"src/*.py", "src/sub/a.py", false},  // * does not cross /
      {"src/?/a.py", "src/x/a.py", true},
      {"src/?.py", "src//.py", false},
      {"src/**/a.py", "src/x/y/a.py", true},  // ** does
      {"src/**/a.py", "src/a.py", true},      // **/ also stands for no folder
      {"**/gen/*.py", "gen/a.py", true},
      {"src/**", "src/x/a.py", true},
      {"./src/", "src/a.py", true},
      {"b.py", "src/a.py", false},
      {"", "a.py", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_matches(c.pattern, c.path), c.matches) << c.pattern << " ~ " << c.path;
  }
}

TEST(IsExcluded, PathsAreMadeRelativeToTheListsBase) {
  const ExcludeList project{"/work/proj", {"gen", "src/old"}};
  EXPECT_TRUE(is_excluded(project, "/work/proj/pkg/gen/a.py"));
  EXPECT_TRUE(is_excluded(project, "/work/proj/src/old/x.py"));
  EXPECT_FALSE(is_excluded(project, "/work/proj/lib/src/old/x.py"));
  EXPECT_FALSE(is_excluded(project, "/work/other/gen/a.py"));  // outside the base
  EXPECT_FALSE(is_excluded(ExcludeList{"/work/proj", {}}, "/work/proj/gen/a.py"));
}

}  // namespace
}  // namespace ostrivane
