// The scope in the status line and the note over an empty table.
#include "ui/result_notes.h"

#include <string>

#include "analysis/utf8.h"
#include "files/display_name.h"
#include "ui/cell_fit.h"
#include "ui/palette.h"
#include "ui/pixels.h"
#include "ui/progress.h"
#include "ui/table_view.h"
#include "ui/tcl_call.h"

namespace ostrivane {
namespace {

constexpr std::size_t FOLDER_SHOWN = 60;  // code points; a longer folder keeps its end

// A folder over FOLDER_SHOWN code points keeps only its last FOLDER_SHOWN − 1, after ELLIPSIS:
// with 75 code points, the first 16 are dropped.
std::string shortened(const std::string& utf8) {
  const std::u32string text = decode_utf8(utf8).text;
  if (text.size() <= FOLDER_SHOWN) return utf8;
  return std::string(ELLIPSIS) +
         encode_utf8(std::u32string_view(text).substr(text.size() - FOLDER_SHOWN + 1));
}

// Why a scan shows no row.
std::string empty_note(const Gui& gui) {
  const LastScan& scan = gui.last_scan;
  // The note shows only when gui.results is empty, so scan rows here mean the filter hid every one
  // of them.
  if (!scan.rows.empty()) {
    return "None of the " + with_thousands(scan.rows.size()) +
           " row(s) is a literal Python warns about.\nUntick \"Only literals Python warns "
           "about\" to see them all.";
  }
  // A stopped scan is checked before the file count, since it may end before any file is counted.
  if (scan.stopped) return "The scan was stopped before any literal was found.";
  if (scan.files == 0) {
    return scan.recursed ? "No .py files in this folder or its subfolders."
                         : "No .py files in this folder.\nTick \"Include subfolders\" to look "
                           "in its subfolders too.";
  }
  return std::string("No ") + (scan.all_strings ? "string" : "triple-quoted") +
         " literal in these " + with_thousands(scan.files) + " file(s) needs attention.";
}

}  // namespace

void show_scope(Gui& gui) {
  const LastScan& scan = gui.last_scan;
  const std::vector<TclObj> chosen =
      tcl_list_elements(gui.interp, tcl_call(gui.interp, {Gui::tree, "selection"}).get());
  // A single chosen row that maps to a result shows its reason in place of the folder; any other
  // choice falls through to the folder text.
  if (chosen.size() == 1) {
    if (const std::optional<std::size_t> result =
            result_of_row(gui, tcl_to_utf8(chosen[0].get()))) {
      set_tcl_var(gui.interp, SCOPE_VAR, gui.results[*result].reason);
      return;
    }
  }
  // Before any scan there is no folder to name, so the scope is cleared.
  if (!scan.scanned) {
    set_tcl_var(gui.interp, SCOPE_VAR, "");
    return;
  }
  std::string scope = "in " + shortened(display_path(scan.folder));
  // The counts differ only while the filter hides rows, so the "N of M shown" prefix appears just
  // then.
  if (gui.results.size() != scan.rows.size()) {
    scope = with_thousands(gui.results.size()) + " of " + with_thousands(scan.rows.size()) +
            " shown | " + scope;
  }
  set_tcl_var(gui.interp, SCOPE_VAR, scope);
}

void show_result_notes(Gui& gui) {
  show_scope(gui);
  // The note is hidden before any scan and whenever the table has rows.
  if (!gui.last_scan.scanned || !gui.results.empty()) {
    tcl_call(gui.interp, {"place", "forget", EMPTY_NOTE});
    return;
  }
  tcl_call(gui.interp, {EMPTY_NOTE, "configure", "-text", empty_note(gui)});
  // Placed with -in over the table at its centre, the note follows the table's size as the window
  // changes.
  tcl_call(gui.interp, {"place", EMPTY_NOTE, "-in", Gui::tree, "-relx", "0.5", "-rely", "0.5",
                        "-anchor", "center"});
}

void setup_result_notes(Gui& gui) {
  Tcl_Interp* interp = gui.interp;
  set_tcl_var(interp, SCOPE_VAR, "");
  // Over the right end of the status line, which it shares.
  tcl_call(interp, {"label", ".scope", "-textvariable", SCOPE_VAR, "-background", BG, "-foreground",
                    STATUS_FG});
  // Sticky "e" pins it to the right edge of row 4, so the status text keeps the left part of that
  // row.
  tcl_call(interp, {"grid", ".scope", "-row", 4, "-column", 0, "-columnspan", 3, "-padx",
                    scaled(gui.scale, 8), "-pady", scaled(gui.scale, 6), "-sticky", "e"});
  // The note label is only made here; show_result_notes sets its text and places it.
  tcl_call(interp, {"label", EMPTY_NOTE, "-background", ENTRY_BG, "-foreground", STATUS_FG,
                    "-justify", "center"});
}

}  // namespace ostrivane
