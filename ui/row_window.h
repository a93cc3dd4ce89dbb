// A window for one row of the table: where its literal is, why it was reported, its source
// with every escape marked, for a "fixable" row the line as the repair would write it, and for a
// "review" literal that warns and can be repaired, a button that doubles its invalid escapes.
#pragma once

#include <cstddef>
#include <string_view>

#include "ui/gui.h"

namespace ostrivane {

/// The row window's Tk path; one such window at a time.
inline constexpr std::string_view ROW_WINDOW = ".literal";

/// Opens the window for gui.results[result] (replacing one already open). It reads the file
/// again; when the file cannot be read or no longer holds the literal there, the window says
/// so in place of the source. Throws TclError if Tk fails and std::out_of_range for a result
/// that does not exist.
void open_row_window(Gui& gui, std::size_t result);

/// Closes the row window if one is open: a new scan replaces the rows it refers to. Throws
/// TclError if Tk fails.
void close_row_window(Gui& gui);

}  // namespace ostrivane
