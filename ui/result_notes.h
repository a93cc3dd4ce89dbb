// What the window says about the rows it shows: the folder they come from, how many of them
// the filter shows, and, over an empty table, why it is empty.
#pragma once

#include "ui/gui.h"

namespace ostrivane {

/// The scope text at the right of the status line: "in FOLDER", or with the filter on "N of M
/// shown | in FOLDER"; the chosen row's whole reason while one is chosen; empty before the
/// first scan.
inline constexpr std::string_view SCOPE_VAR = "::scope_var";

/// The note placed over the table while it has no rows after a scan.
inline constexpr std::string_view EMPTY_NOTE = ".table.empty";

/// Sets the scope text and shows or hides the empty table's note for gui.results and
/// gui.last_scan. Throws TclError if Tk fails.
void show_result_notes(Gui& gui);

/// Sets the scope text: with one row chosen, that row's whole reason; otherwise the folder and,
/// with the filter on, how many rows are shown. Throws TclError if Tk fails.
void show_scope(Gui& gui);

/// Makes the scope label and the note; part of build_gui. Throws TclError if Tk fails.
void setup_result_notes(Gui& gui);

}  // namespace ostrivane
