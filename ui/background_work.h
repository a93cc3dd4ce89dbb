// Long work (a Scan, a Fix) on a thread of its own, while the window stays painted, can be
// stopped between two files, and can be closed.
#pragma once

#include <functional>
#include <string_view>

#include "ui/gui.h"

namespace ostrivane {

/// How a piece of work run by run_responsive ended.
enum class WorkEnd {
  finished,  // it ran to its end
  stopped,   // Stop (or Escape) ended it between two files
  closing,   // the window was closed: the caller returns at once, the window goes afterwards
};

/// Thrown by stop_point to end work between two files.
struct WorkStopped {};

/// Throws WorkStopped when Stop was asked for. Work calls it between two files; safe on any
/// thread.
void stop_point(const Gui& gui);

/// Runs work on a thread of its own and returns when it ends. Meanwhile this thread handles the
/// window's events (drawing, resizing, closing, the Stop button) every few milliseconds and
/// calls on_tick; the Stop button stands in place of start_button, holds the focus, and is the
/// only control that reacts to a click, and every other handler does nothing (gui.working).
/// Stop, Escape or closing the window end the work at its next stop_point; closing also hides
/// the window at once. Work must not touch Tcl. What work throws, other than WorkStopped, is
/// rethrown here. Throws TclError if Tk fails before the work starts.
WorkEnd run_responsive(Gui& gui, std::string_view start_button, const std::function<void()>& work,
                       const std::function<void()>& on_tick);

/// The Stop button, the Escape key and the window's close button; part of build_gui.
void setup_background_work(Gui& gui);

}  // namespace ostrivane
