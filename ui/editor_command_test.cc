// Building the editor command: the template's words, the known editors, the fallback.
#include "ui/editor_command.h"

#include <gtest/gtest.h>

#include <set>

namespace ostrivane {
namespace {

using Words = std::vector<std::string>;

// The on_path stub finds nothing, so a template that is not empty gives only its own words, and
// the empty one falls back to SYSTEM_OPENER, expected here as xdg-open. The fourth case traces the
// quoting: inside double quotes, backslash-quote gives a quote, two backslashes give one, and
// backslash-d keeps both characters, while '' still yields an empty word.
TEST(EditorCommand, TemplateWordsAreSplitAsAShellSplitsThemAndNothingRuns) {
  const struct {
    const char* text;
    Words words;
  } cases[] = {
      {"code --goto {file}:{line}:{column}", {"code", "--goto", "/p/a b.py:12:5"}},
      {"  vim  +{line} ", {"vim", "+12", "/p/a b.py"}},  // no {file}: the file comes last
      {"'my editor' \"-l {line}\" x\\ y $HOME;`id`",
       {"my editor", "-l 12", "x y", "$HOME;`id`", "/p/a b.py"}},
      {"ed \"a\\\"b\\\\c\\d\" ''", {"ed", "a\"b\\c\\d", "", "/p/a b.py"}},
      {"", {"xdg-open", "/p/a b.py"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(editor_command(c.text, "/p/a b.py", 12, 5, [](const std::string&) { return false; }),
              c.words)
        << c.text;
  }
  EXPECT_THROW(split_template("ed 'a"), EditorTemplateError);
  EXPECT_THROW(split_template("ed \"a"), EditorTemplateError);
}

TEST(EditorCommand, KnownEditorsGetTheLineAndWhereTheyTakeOneTheColumn) {
  const struct {
    const char* editor;
    Words words;
  } cases[] = {
      {"code", {"code", "--goto", "/f.py:3:7"}},
      {"codium", {"codium", "--goto", "/f.py:3:7"}},
      {"subl", {"subl", "/f.py:3:7"}},
      {"pycharm", {"pycharm", "--line", "3", "--column", "7", "/f.py"}},
      {"gedit", {"gedit", "+3:7", "/f.py"}},
      {"kate", {"kate", "--line", "3", "/f.py"}},
      {"gvim", {"gvim", "+3", "/f.py"}},
  };
  for (const auto& c : cases) {
    // gvim and xdg-open are on the path in every case, so each expected command shows that the
    // named editor is chosen ahead of gvim and the fallback.
    const std::set<std::string> on_path = {c.editor, "gvim", "xdg-open"};
    EXPECT_EQ(editor_command("", "/f.py", 3, 7,
                             [&](const std::string& name) { return on_path.count(name) > 0; }),
              c.words)
        << c.editor;
  }
}

}  // namespace
}  // namespace ostrivane
