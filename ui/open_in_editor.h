// Open file: a row's file at its line in the person's editor, and a message when that fails.
#pragma once

#include <cstddef>

#include "ui/gui.h"

namespace ostrivane {

/// Opens a row's file at its line and column (from 1) with editor_command (OSTRIVANE_EDITOR,
/// a known editor, or xdg-open) without waiting for it. A command that cannot be started, or
/// that ends with a failure within its first seconds, is shown in a warning box with what it
/// wrote to its standard error. Throws std::out_of_range for a result that does not exist and
/// TclError if Tk fails.
void open_result_file(Gui& gui, std::size_t result);

/// Registers the command that watches started editors; part of build_gui.
void setup_open_in_editor(Gui& gui);

}  // namespace ostrivane
