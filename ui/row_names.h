// How a result row's file and place are named to a person: in the table, in the row window
// and in a copied location.
#pragma once

#include <filesystem>
#include <string>

#include "ui/gui.h"

namespace ostrivane {

/// The table's id of the row for gui.results[result]: "r" and the index.
std::string row_id(std::size_t result);

/// The text of the File column for a row: its path relative to gui.scanned_folder.
std::string shown_file(const Gui& gui, const ResultRow& row);

/// A collected path as the File column shows it: relative to gui.scanned_folder.
std::string shown_path(const Gui& gui, const std::string& path);

/// The row's file as an absolute path (as collected when that cannot be formed).
std::filesystem::path absolute_file(const ResultRow& row);

/// PATH:LINE:COL of a row, with the file's absolute path, its line and its column counted from 1
/// (as editors read it; 0 for a whole file's row).
std::string location_text(const ResultRow& row);

}  // namespace ostrivane
