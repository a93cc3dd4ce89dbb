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
  std::function<void(const std::string& title, const std::string& text)> show_warning;
  std::function<void(const std::string& title, const std::string& text)> show_info;
  /// A warning whose detail (smaller text under it) lists particulars; when not set,
  /// show_warning is used without the detail.
  std::function<void(const std::string& title, const std::string& text, const std::string& detail)>
      show_warning_detail;
  /// True when the user answered yes.
  std::function<bool(const std::string& title, const std::string& text)> ask_yes_no;
};

/// Tk's own folder chooser and message boxes, placed over the main window.
Dialogs tk_dialogs(Tcl_Interp* interp);

}  // namespace ostrivane
