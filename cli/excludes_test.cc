// Exclude globs: names at any depth, whole relative paths, and the reach of *, ? and **.
#include "cli/excludes.h"

#include <gtest/gtest.h>

#include "files/path_info.h"
#include "files/path_text.h"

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
      {"test_[ab].py", "t/test_b.py", true},  // classes
      {"test_[!ab].py", "t/test_b.py", false},
      {"test_[^ab].py", "t/test_c.py", true},
      {"v[0-9]", "pkg/v7/a.py", true},
      {"v[0-9]", "pkg/vx/a.py", false},
      {"[]x].py", "].py", true},   // a ] first is a member
      {"a[/]b", "a/b", false},     // a class never matches /
      {"[ab.py", "[ab.py", true},  // no closing ]: an ordinary [
      {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaab.py", false},
      {"*a*a*a*b*", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaab.py", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glob_matches(c.pattern, c.path), c.matches) << c.pattern << " ~ " << c.path;
  }
}

// Any pattern takes at most one step per glob element and path byte: stars cannot make the
// matcher go back and try again.
TEST(GlobMatches, StepsAreBoundedByPatternTimesPath) {
  std::string stars;
  for (int i = 0; i < 50; ++i) stars += "*a";
  const std::string path = std::string(4000, 'a');
  for (const std::string& pattern : {stars + "b", "**/" + stars + "b", stars + "/b"}) {
    std::size_t steps = 0;
    EXPECT_FALSE(glob_matches(pattern, path, &steps)) << pattern;
    EXPECT_LE(steps, (pattern.size() + 1) * (path.size() + 1)) << pattern;
  }
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "ab/";
  std::size_t steps = 0;
  EXPECT_FALSE(glob_matches("**/a*a*a*a*c/**", deep + "x.py", &steps));
  EXPECT_LE(steps, 15 * (deep.size() + 5));
}

TEST(IsExcluded, PathsAreMadeRelativeToTheListsBase) {
  // "/" here, "C:/" on Windows: absolute paths and patterns start with it.
  const std::string root = generic_path(absolute_path("/"));
  const ExcludeList project{root + "work/proj", {"gen", "src/old"}};
  EXPECT_TRUE(is_excluded(project, root + "work/proj/pkg/gen/a.py"));
  EXPECT_TRUE(is_excluded(project, root + "work/proj/src/old/x.py"));
  EXPECT_FALSE(is_excluded(project, root + "work/proj/lib/src/old/x.py"));
  EXPECT_FALSE(is_excluded(project, root + "work/other/gen/a.py"));  // outside the base
  EXPECT_FALSE(is_excluded(ExcludeList{root + "work/proj", {}}, root + "work/proj/gen/a.py"));
  // An absolute pattern is matched against the absolute path, inside the base or not.
  const ExcludeList absolute{root + "work/proj",
                             {root + "work/other/gen", root + "work/*/vendor/*.py"}};
  EXPECT_TRUE(is_excluded(absolute, root + "work/other/gen/a.py"));
  EXPECT_TRUE(is_excluded(absolute, root + "work/proj/vendor/x.py"));
  EXPECT_FALSE(is_excluded(absolute, root + "work/proj/gen/a.py"));
}

}  // namespace
}  // namespace ostrivane
