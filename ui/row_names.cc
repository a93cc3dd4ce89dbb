// Names of a result row's file and place.
#include "ui/row_names.h"

#include <system_error>

#include "files/collect.h"
#include "files/display_name.h"

namespace ostrivane {

std::string row_id(std::size_t result) { return "r" + std::to_string(result); }

std::string shown_file(const Gui& gui, const ResultRow& row) {
  return shown_path(gui, row.file.native());
}

std::string shown_path(const Gui& gui, const std::string& path) {
  return display_path(path_in_folder(path, gui.scanned_folder.native()));
}

std::filesystem::path absolute_file(const ResultRow& row) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(row.file, error);
  return error ? row.file : absolute;
}

std::string location_text(const ResultRow& row) {
  return place_text(display_path(absolute_file(row)), row.line, row.col);
}

}  // namespace ostrivane
