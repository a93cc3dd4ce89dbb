// Choosing and building the editor command: the person's template, a known editor, xdg-open.
#include "ui/editor_command.h"

#include <cstdlib>

namespace ostrivane {
namespace {

// Searching resumes after the inserted value, so a value that itself contains the name is not
// replaced again; for example, "+{line}" with "{line}" set to "12" becomes "+12".
void replace_all(std::string& word, const std::string& name, const std::string& value) {
  for (std::size_t at = 0; (at = word.find(name, at)) != std::string::npos; at += value.size()) {
    word.replace(at, name.size(), value);
  }
}

}  // namespace

// Splits the way a shell does, without expansion: blanks, tabs and newlines separate words, single
// quotes keep text as written, double quotes honour only a few escapes, and a bare backslash takes
// the next character as it is.
std::vector<std::string> split_template(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    // A word starts at any non-blank character, even a quote, so "a ''" splits into "a" and an
    // empty word.
    in_word = true;
    if (c == '\'') {
      const std::size_t end = text.find('\'', i + 1);
      if (end == std::string::npos) throw EditorTemplateError("a ' is not closed");
      word.append(text, i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      for (++i;; ++i) {
        if (i >= text.size()) throw EditorTemplateError("a \" is not closed");
        if (text[i] == '"') break;
        // Inside double quotes, a backslash is dropped only before ", \, $ or `; in "a\nb" both
        // the backslash and the n stay.
        if (text[i] == '\\' && i + 1 < text.size() &&
            std::string_view("\"\\$`").find(text[i + 1]) != std::string_view::npos) {
          ++i;
        }
        word.push_back(text[i]);
      }
    } else if (c == '\\' && i + 1 < text.size()) {
      word.push_back(text[++i]);
    } else {
      word.push_back(c);
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

// A template that yields no words, being empty or all blanks, falls through to probing on_path for
// known editors in a fixed order; the first one found wins.
std::vector<std::string> editor_command(const std::string& editor_template, const std::string& file,
                                        std::size_t line, std::size_t column,
                                        const std::function<bool(const std::string&)>& on_path) {
  const std::string l = std::to_string(line);
  const std::string c = std::to_string(column);
  std::vector<std::string> words = split_template(editor_template);
  if (!words.empty()) {
    bool named = false;
    for (std::string& word : words) {
      // The check runs before this word's replacements, so only a literal {file} in the template
      // counts, not text brought in by the line or column values.
      named = named || word.find("{file}") != std::string::npos;
      replace_all(word, "{file}", file);
      replace_all(word, "{line}", l);
      replace_all(word, "{column}", c);
    }
    if (!named) words.push_back(file);
    return words;
  }
  // Editors that open windows of their own and take a line.
  for (const char* vscode : {"code", "codium"}) {
    if (on_path(vscode)) return {vscode, "--goto", file + ":" + l + ":" + c};
  }
  if (on_path("subl")) return {"subl", file + ":" + l + ":" + c};
  for (const char* jetbrains : {"pycharm", "charm"}) {
    if (on_path(jetbrains)) return {jetbrains, "--line", l, "--column", c, file};
  }
  if (on_path("gedit")) return {"gedit", "+" + l + ":" + c, file};
  if (on_path("kate")) return {"kate", "--line", l, file};
  if (on_path("gvim")) return {"gvim", "+" + l, file};
  // The last resort gets only the file, without line or column.
  return {std::string(SYSTEM_OPENER), file};
}

}  // namespace ostrivane
