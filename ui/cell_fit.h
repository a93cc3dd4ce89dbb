// Texts of the table's File and Reason cells cut to their columns' widths, ending in an
// ellipsis, so that a cut text shows that it was cut.
#pragma once

#include <tk.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "ui/gui.h"

namespace ostrivane {

/// The mark that ends a cut text.
inline constexpr std::string_view ELLIPSIS = "\u2026";

/// text as it fits in pixels of font: whole, or its longest start that fits with "…" after it
/// (only "…" when not even one character does). Cuts only between code points.
std::string fit_text(Tk_Font font, std::string_view text, int pixels);

/// The table's font and the room for text in its File and Reason columns, taken once.
class CellFitter {
 public:
  /// Throws TclError if Tk fails.
  explicit CellFitter(const Gui& gui);
  ~CellFitter();
  CellFitter(const CellFitter&) = delete;
  CellFitter& operator=(const CellFitter&) = delete;

  /// The text cut for its column. Rows share files and reasons, so each text is measured once.
  const std::string& file(const std::string& text) { return fit(file_cuts_, text, file_room_); }
  const std::string& reason(const std::string& text) {
    return fit(reason_cuts_, text, reason_room_);
  }

 private:
  const std::string& fit(std::unordered_map<std::string, std::string>& cuts,
                         const std::string& text, int room);

  Tk_Font font_ = nullptr;
  int file_room_ = 0;
  int reason_room_ = 0;
  std::unordered_map<std::string, std::string> file_cuts_;
  std::unordered_map<std::string, std::string> reason_cuts_;
};

/// The File and Reason a row shows, as fitter cuts them.
ShownCells cells_of(CellFitter& fitter, const Gui& gui, const ResultRow& row);

/// Cuts every row's File and Reason again for the columns' widths now (after a resize),
/// changing only the cells whose text changes. Throws TclError if Tk fails.
void fit_columns(Gui& gui);

}  // namespace ostrivane
