// Signs of life while a command runs: the busy cursor and progress in the status line.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "ui/gui.h"

namespace ostrivane {

/// n with its digits grouped in threes by commas: 28980 gives "28,980".
std::string with_thousands(std::size_t n);

/// Tk's busy window over the main window, with the busy (watch) cursor, from construction to
/// destruction; a click meanwhile reaches the busy window, not the widgets. When the window is
/// busy already, nothing is done. Never throws: a busy window that cannot be made is left out.
class BusyCursor {
 public:
  explicit BusyCursor(Gui& gui);
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  Tcl_Interp* interp_;
  bool held_ = false;
};

/// A command's progress in the status line. Each show() sets the text when it is the first or
/// gui.progress_interval has passed since the last one shown, then redraws with Tk's
/// `update idletasks`, which runs only idle work (drawing, layout). Unless finish() is called,
/// the status line gets back its earlier text at the end, so a command that fails or ends early
/// leaves no progress text behind.
class ProgressLine {
 public:
  explicit ProgressLine(Gui& gui);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  /// "{verb} {done} of {total} files...", numbers grouped by with_thousands. Throws TclError if
  /// Tk fails.
  void show_count(std::string_view verb, std::size_t done, std::size_t total);
  /// Any text, shown at once. Throws TclError if Tk fails.
  void show_now(const std::string& text);
  /// The status line keeps what it says from now on.
  void finish() { finished_ = true; }

 private:
  void show(const std::string& text);

  Gui& gui_;
  std::string earlier_;
  bool finished_ = false;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_shown_;
};

}  // namespace ostrivane
