// Names of a result row's file and place.
#include "ui/row_names.h"

#include <system_error>

#include "files/collect.h"
#include "files/display_name.h"
#include "files/path_info.h"
#include "files/path_text.h"

namespace ostrivane {

// For result 12 this gives "r12".
std::string row_id(std::size_t result) { return "r" + std::to_string(result); }

std::string shown_file(const Gui& gui, const ResultRow& row) {
  return shown_path(gui, path_text(row.file));
}

// The path is made relative to the folder of the last scan, then turned into display text.
std::string shown_path(const Gui& gui, const std::string& path) {
  return display_path_text(path_in_folder(path, path_text(gui.scanned_folder)));
}

std::filesystem::path absolute_file(const ResultRow& row) {
  return absolute_path(path_text(row.file));
}

// The location uses the absolute path rather than the table's relative one, with the line and
// column the row holds.
std::string location_text(const ResultRow& row) {
  return place_text(display_path(absolute_file(row)), row.line, row.col);
}

}  // namespace ostrivane
