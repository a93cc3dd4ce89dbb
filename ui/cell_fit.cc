// Cutting cell texts to their columns with Tk's own text measurement.
#include "ui/cell_fit.h"

#include "ui/pixels.h"
#include "ui/row_names.h"
#include "ui/tcl_call.h"

namespace ostrivane {
namespace {

constexpr int CELL_PADDING = 10;  // pixels at 96 dpi that a cell keeps free beside its text

// UTF-8 continuation bytes have 10 as their top two bits; fit_text steps back over them so a cut
// never splits a code point.
bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

int column_width(const Gui& gui, const char* column) {
  return std::stoi(tcl_call_text(gui.interp, {Gui::tree, "column", column, "-width"}));
}

}  // namespace

std::string fit_text(Tk_Font font, std::string_view text, int pixels) {
  const int length = static_cast<int>(text.size());
  if (Tk_TextWidth(font, text.data(), length) <= pixels) return std::string(text);
  // The ellipsis's width is kept free first: for 100 pixels and an ellipsis 12 wide, the text gets
  // 88; at zero or less, only the ellipsis is returned.
  const int room = pixels - Tk_TextWidth(font, ELLIPSIS.data(), static_cast<int>(ELLIPSIS.size()));
  int width = 0;
  // Tk_MeasureChars gives how many bytes of text fit in room; the loop below moves that count back
  // to the start of a code point.
  std::size_t fits =
      room <= 0
          ? 0
          : static_cast<std::size_t>(Tk_MeasureChars(font, text.data(), length, room, 0, &width));
  while (fits > 0 && fits < text.size() && is_continuation(text[fits])) --fits;
  return std::string(text.substr(0, fits)) + std::string(ELLIPSIS);
}

CellFitter::CellFitter(const Gui& gui) {
  // Tk_GetFont needs a window to resolve the font on, so the tree's own Tk window is looked up.
  const Tk_Window tree = Tk_NameToWindow(gui.interp, Gui::tree.data(), Tk_MainWindow(gui.interp));
  if (tree == nullptr) throw TclError(tcl_to_utf8(Tcl_GetObjResult(gui.interp)));
  std::string font_name = tcl_call_text(gui.interp, {"ttk::style", "lookup", "Treeview", "-font"});
  if (font_name.empty()) font_name = "TkDefaultFont";
  font_ = Tk_GetFont(gui.interp, tree, font_name.c_str());
  if (font_ == nullptr) throw TclError(tcl_to_utf8(Tcl_GetObjResult(gui.interp)));
  // CELL_PADDING is in 96-dpi pixels, so it is scaled to the window's resolution before it is
  // taken from each column's width.
  const int padding = scaled(gui.scale, CELL_PADDING);
  file_room_ = column_width(gui, "file") - padding;
  reason_room_ = column_width(gui, "reason") - padding;
}

// Results are cached by whole text, and references to unordered_map elements survive later
// inserts, so each returned reference lives as long as the fitter.
const std::string& CellFitter::fit(std::unordered_map<std::string, std::string>& cuts,
                                   const std::string& text, int room) {
  const auto found = cuts.find(text);
  if (found != cuts.end()) return found->second;
  return cuts.emplace(text, fit_text(font_, text, room)).first->second;
}

CellFitter::~CellFitter() {
  if (font_ != nullptr) Tk_FreeFont(font_);
}

ShownCells cells_of(CellFitter& fitter, const Gui& gui, const ResultRow& row) {
  return {fitter.file(shown_file(gui, row)), fitter.reason(row.reason)};
}

void fit_columns(Gui& gui) {
  CellFitter fitter(gui);
  for (std::size_t i = 0; i < gui.results.size(); ++i) {
    ShownCells cells = cells_of(fitter, gui, gui.results[i]);
    // A row whose cut texts match what it already shows gets no Tcl calls; only rows within
    // shown_cells record their new texts.
    if (i < gui.shown_cells.size() && gui.shown_cells[i].file == cells.file &&
        gui.shown_cells[i].reason == cells.reason) {
      continue;
    }
    const std::string id = row_id(i);
    tcl_call(gui.interp, {Gui::tree, "set", id, "file", cells.file});
    tcl_call(gui.interp, {Gui::tree, "set", id, "reason", cells.reason});
    if (i < gui.shown_cells.size()) gui.shown_cells[i] = std::move(cells);
  }
}

}  // namespace ostrivane
