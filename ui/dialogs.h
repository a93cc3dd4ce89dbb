// The window's modal dialogs, behind plain functions so that tests can replace them.
#pragma once

#include <tcl.h>

#include <functional>
#include <optional>
#include <string>

namespace ostrivane {

/// Texts are UTF-8. Each function blocks until the user answers.
struct Dialogs {
  /// The folder the user picked, or nothing when the chooser was cancelled. The chooser starts
  /// at initial when that is an existing folder.
  std::function<std::optional<std::string>(const std::string& title, const std::string& initial)>
      choose_directory;
  /// A message box; its detail (smaller text under the text, such as a list of files) is left
  /// out when empty.
  using Message = std::function<void(const std::string& title, const std::string& text,
                                     const std::string& detail)>;
  Message show_warning;
  Message show_info;
  /// True when the user answered yes.
  std::function<bool(const std::string& title, const std::string& text)> ask_yes_no;
};

/// Tk's own folder chooser and message boxes, placed over the main window.
Dialogs tk_dialogs(Tcl_Interp* interp);

}  // namespace ostrivane
