// The results table as a tool: sorting by a heading, keyboard and mouse on rows, copying a
// row's location.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gui.h"
#include "ui/row_names.h"

namespace ostrivane {

/// The indices of gui.results in the order gui.sort gives: numbers as numbers, Status as
/// fixable, review, read-error, texts by code point; ties keep the scan order. Never fails.
std::vector<std::size_t> sorted_order(const Gui& gui);

/// Replaces the table's rows with gui.results in sorted_order; each row's id is "r" and its
/// index in gui.results. Throws TclError if Tk fails.
void show_results(Gui& gui);

/// The index in gui.results of a table row id, or nothing when id is not a row's.
std::optional<std::size_t> result_of_row(const Gui& gui, std::string_view id);

/// The table's focus row (the one last clicked or chosen by key) as an index in gui.results.
std::optional<std::size_t> focused_result(Gui& gui);

/// Clicking heading `column` sorts by it, clicking it again reverses the order; an arrow image
/// on that heading shows the order. Throws TclError if Tk fails.
void sort_by(Gui& gui, std::string_view column);

/// Puts a row's location (location_text) on the clipboard. Throws TclError if Tk fails.
void copy_location(Gui& gui, std::size_t result);

/// Makes the headings sort, binds the keys and the mouse on the table and the folder field,
/// and makes the rows' right-click menu. Part of build_gui. Throws TclError if Tk fails.
void setup_table_view(Gui& gui);

}  // namespace ostrivane
