// Building the main window: colours, layout, theme, the results table and the handlers.
#include "ui/gui.h"

#include <cstdlib>
#include <system_error>

#include <pwd.h>
#include <tk.h>
#include <unistd.h>

#include "ui/tcl_call.h"

namespace ostrivane {
namespace {

constexpr const char* BG = "#202020";
constexpr const char* FG = "#e0e0e0";
constexpr const char* ENTRY_BG = "#2b2b2b";
constexpr const char* BTN = "#3a3a3a";
constexpr const char* STATUS_FG = "#a0a0a0";

// Every Tcl command that calls back into C++ goes through here: nothing thrown by a handler
// may unwind through Tcl, and returning an error would open Tk's background-error dialog.
// A failing handler simply ends.
template <void (*Handler)(Gui&)>
int run_handler(ClientData data, Tcl_Interp*, int, Tcl_Obj* const[]) {
  try {
    Handler(*static_cast<Gui*>(data));
  } catch (...) {
  }
  return TCL_OK;
}

int ignore_background_error(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]) { return TCL_OK; }

std::filesystem::path home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

// The icon lives under the per-user application-data folder; X11 cannot use an .ico, so
// there every attempt ends in a Tcl error, which is ignored like any other failure here.
void set_window_icon(Tcl_Interp* interp) {
  try {
    std::filesystem::path base;
    if (const char* local = std::getenv("LOCALAPPDATA")) {
      base = local;
    } else {
      base = home_folder() / "AppData" / "Local";
    }
    std::filesystem::path icon = base / "Quellmoor" / "Icon" / "icon.ico";
    std::error_code error;
    if (std::filesystem::exists(icon, error)) {
      tcl_call(interp, {"wm", "iconbitmap", Gui::root, icon.string()});
    }
  } catch (...) {
  }
}

void register_handlers(Gui& gui) {
  Tcl_Interp* interp = gui.interp;
  Tcl_CreateObjCommand(interp, "::ostrivane::choose_folder", run_handler<choose_folder>, &gui,
                       nullptr);
  Tcl_CreateObjCommand(interp, "::ostrivane::do_scan", run_handler<do_scan>, &gui, nullptr);
  Tcl_CreateObjCommand(interp, "::ostrivane::do_fix", run_handler<do_fix>, &gui, nullptr);
  Tcl_CreateObjCommand(interp, "::ostrivane::show_results", run_handler<show_results>, &gui,
                       nullptr);
  Tcl_CreateObjCommand(interp, "::ostrivane::background_error", ignore_background_error,
                       nullptr, nullptr);
  tcl_call(interp, {"interp", "bgerror", "", "::ostrivane::background_error"});
}

void build_table(Tcl_Interp* interp) {
  tcl_call(interp, {"frame", ".table", "-background", BG});
  tcl_call(interp, {"ttk::treeview", Gui::tree, "-columns",
                    {"file", "line", "col", "status", "reason"}, "-show", "headings",
                    "-height", 16, "-yscrollcommand", {".table.vsb", "set"},
                    "-xscrollcommand", {".table.hsb", "set"}});
  struct Column {
    const char* id;
    const char* heading;
    int width;
    const char* anchor;
  };
  static constexpr Column columns[] = {{"file", "File", 380, "w"},
                                       {"line", "Line", 70, "center"},
                                       {"col", "Col", 70, "center"},
                                       {"status", "Status", 110, "center"},
                                       {"reason", "Reason", 260, "w"}};
  for (const Column& column : columns) {
    tcl_call(interp, {Gui::tree, "heading", column.id, "-text", column.heading});
    tcl_call(interp,
             {Gui::tree, "column", column.id, "-width", column.width, "-anchor", column.anchor});
  }
  tcl_call(interp, {Gui::tree, "tag", "configure", "fixable", "-foreground", "#7CFC00"});
  tcl_call(interp, {Gui::tree, "tag", "configure", "review", "-foreground", "#FFA500"});
  tcl_call(interp, {Gui::tree, "tag", "configure", "read-error", "-foreground", "#FF6347"});

  tcl_call(interp, {"ttk::scrollbar", ".table.vsb", "-orient", "vertical", "-command",
                    {Gui::tree, "yview"}});
  tcl_call(interp, {"ttk::scrollbar", ".table.hsb", "-orient", "horizontal", "-command",
                    {Gui::tree, "xview"}});
  tcl_call(interp, {"grid", Gui::tree, "-row", 0, "-column", 0, "-sticky", "nsew"});
  tcl_call(interp, {"grid", ".table.vsb", "-row", 0, "-column", 1, "-sticky", "ns"});
  tcl_call(interp, {"grid", ".table.hsb", "-row", 1, "-column", 0, "-sticky", "ew"});
  tcl_call(interp, {"grid", "columnconfigure", ".table", 0, "-weight", 1});
  tcl_call(interp, {"grid", "rowconfigure", ".table", 0, "-weight", 1});
}

}  // namespace

InterpPtr create_tk_interp() {
  InterpPtr interp(Tcl_CreateInterp());
  if (Tcl_Init(interp.get()) != TCL_OK) {
    throw TclError(tcl_to_utf8(Tcl_GetObjResult(interp.get())));
  }
  if (Tk_Init(interp.get()) != TCL_OK) {
    throw TkStartError(tcl_to_utf8(Tcl_GetObjResult(interp.get())));
  }
  return interp;
}

void build_gui(Gui& gui) {
  Tcl_Interp* interp = gui.interp;
  register_handlers(gui);

  tcl_call(interp, {"wm", "title", Gui::root, "Ostrivane v2.0 - Quellmoor"});
  tcl_call(interp, {"wm", "geometry", Gui::root, "940x540"});
  tcl_call(interp, {"wm", "minsize", Gui::root, 800, 440});
  tcl_call(interp, {Gui::root, "configure", "-background", BG});
  set_window_icon(interp);

  // Variables exist before the widgets that show them, so each widget starts with its value.
  set_tcl_var(interp, Gui::e1_var, "");
  set_tcl_var(interp, Gui::recurse_var, "1");
  set_tcl_var(interp, Gui::status_var, "Select a folder and click Scan.");
  set_tcl_var(interp, Gui::only_invalid_var, "0");

  // Classic Tk widgets: only they accept per-widget colours.
  tcl_call(interp, {"label", ".folder_label", "-text", "Folder:", "-background", BG,
                    "-foreground", FG});
  tcl_call(interp, {"grid", ".folder_label", "-row", 0, "-column", 0, "-padx", 8, "-pady", 8,
                    "-sticky", "e"});
  tcl_call(interp, {"entry", ".e1", "-textvariable", Gui::e1_var, "-width", 72, "-background",
                    ENTRY_BG, "-foreground", FG, "-insertbackground", FG});
  tcl_call(interp,
           {"grid", ".e1", "-row", 0, "-column", 1, "-padx", 4, "-pady", 8, "-sticky", "ew"});
  tcl_call(interp, {"button", ".btn_browse", "-text", "Browse", "-width", 10, "-background",
                    BTN, "-foreground", FG, "-command", "::ostrivane::choose_folder"});
  tcl_call(interp, {"grid", ".btn_browse", "-row", 0, "-column", 2, "-padx", 8, "-pady", 8});
  tcl_call(interp, {"checkbutton", ".recurse", "-text", "Include subfolders", "-variable",
                    Gui::recurse_var, "-background", BG, "-foreground", FG, "-selectcolor",
                    ENTRY_BG, "-activebackground", BG, "-activeforeground", FG});
  tcl_call(interp, {"grid", ".recurse", "-row", 1, "-column", 1, "-sticky", "w", "-padx", 4});
  tcl_call(interp, {"button", ".btn_scan", "-text", "Scan", "-width", 10, "-background", BTN,
                    "-foreground", FG, "-command", "::ostrivane::do_scan"});
  tcl_call(interp, {"grid", ".btn_scan", "-row", 1, "-column", 2, "-padx", 8, "-pady", 4});
  // The themed table and scroll bars use clam with dark styles.
  tcl_call(interp, {"ttk::style", "theme", "use", "clam"});
  tcl_call(interp, {"ttk::style", "configure", "Treeview", "-background", ENTRY_BG,
                    "-fieldbackground", ENTRY_BG, "-foreground", FG, "-rowheight", 24});
  tcl_call(interp,
           {"ttk::style", "configure", "Treeview.Heading", "-background", BTN, "-foreground", FG});
  build_table(interp);
  tcl_call(interp, {"grid", ".table", "-row", 2, "-column", 0, "-columnspan", 3, "-padx", 8,
                    "-pady", 8, "-sticky", "nsew"});
  tcl_call(interp, {"button", Gui::btn_fix, "-text", "Fix All Fixable", "-width", 16,
                    "-background", BTN, "-foreground", FG, "-state", "disabled", "-command",
                    "::ostrivane::do_fix"});
  // Toggling re-filters the last scan without reading any file again.
  tcl_call(interp, {"checkbutton", ".only_invalid", "-text", "Only literals Python warns about",
                    "-variable", Gui::only_invalid_var, "-background", BG, "-foreground", FG,
                    "-selectcolor", ENTRY_BG, "-activebackground", BG, "-activeforeground", FG,
                    "-command", "::ostrivane::show_results"});
  tcl_call(interp,
           {"grid", ".only_invalid", "-row", 3, "-column", 1, "-sticky", "w", "-padx", 4});
  tcl_call(interp, {"grid", Gui::btn_fix, "-row", 3, "-column", 2, "-padx", 8, "-pady", 4});
  tcl_call(interp, {"label", ".status", "-textvariable", Gui::status_var, "-background", BG,
                    "-foreground", STATUS_FG, "-anchor", "w", "-justify", "left"});
  tcl_call(interp, {"grid", ".status", "-row", 4, "-column", 0, "-columnspan", 3, "-padx", 8,
                    "-pady", 6, "-sticky", "ew"});
  tcl_call(interp, {"grid", "columnconfigure", Gui::root, 1, "-weight", 1});
  tcl_call(interp, {"grid", "rowconfigure", Gui::root, 2, "-weight", 1});

}

void choose_folder(Gui& gui) {
  std::optional<std::string> folder =
      gui.dialogs.choose_directory("Select folder containing .py files");
  if (folder && !folder->empty()) set_tcl_var(gui.interp, Gui::e1_var, *folder);
}

}  // namespace ostrivane
