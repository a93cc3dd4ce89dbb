// The command that opens a file at a line in the person's editor.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ostrivane {

/// The OSTRIVANE_EDITOR template cannot be split into words; what() says why.
struct EditorTemplateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The words of an editor command template, split as a POSIX shell splits words (blanks
/// separate them; '...' keeps everything, "..." keeps all but \" \\ \$ \`, and \ outside quotes
/// keeps the next character) but without running anything or expanding anything. Throws
/// EditorTemplateError for an unclosed quote.
std::vector<std::string> split_template(const std::string& text);

/// The command that opens file at line and column (both from 1):
///   - with editor_template not empty (OSTRIVANE_EDITOR): its words, with {file}, {line} and
///     {column} replaced in each word, and the file added as the last word when no word names
///     {file};
///   - otherwise the first known editor that on_path finds, given the line and, where it takes
///     one, the column (code, codium, subl, pycharm, charm, gedit, kate, gvim);
///   - otherwise SYSTEM_OPENER with the file, which gives no line.
/// Throws EditorTemplateError as split_template does.
std::vector<std::string> editor_command(const std::string& editor_template, const std::string& file,
                                        std::size_t line, std::size_t column,
                                        const std::function<bool(const std::string&)>& on_path);

/// The program that opens a file as the system would when the file is opened from the desktop
/// (on Windows the file's association, run by launch itself).
#ifdef _WIN32
inline constexpr std::string_view SYSTEM_OPENER = "start";
#else
inline constexpr std::string_view SYSTEM_OPENER = "xdg-open";
#endif

/// Whether a program of that name is an executable file in a folder of PATH (on Windows, the
/// name with ".exe").
bool program_on_path(const std::string& name);

}  // namespace ostrivane
