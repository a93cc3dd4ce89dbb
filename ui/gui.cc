// Building the main window: colours, layout, theme, the results table and the handlers.
#include "ui/gui.h"

#include <tk.h>

#include "ui/background_work.h"
#include "ui/commands.h"
#include "ui/open_in_editor.h"
#include "ui/palette.h"
#include "ui/pixels.h"
#include "ui/result_notes.h"
#include "ui/table_view.h"
#include "ui/tcl_call.h"
#include "ui/window_icon.h"

namespace ostrivane {
namespace {

// Answers TCL_OK whatever it is given; register_handlers installs it as the interpreter's
// background error handler, so an error raised in an event callback is dropped rather than passed
// to the default handler.
int ignore_background_error(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]) { return TCL_OK; }

// Each command gets the address of gui as its client data and no delete procedure, which is why
// the Gui must keep one address while the interpreter lives; nothing is freed when the commands
// go.
void register_handlers(Gui& gui) {
  Tcl_Interp* interp = gui.interp;
  Tcl_CreateObjCommand(interp, "::ostrivane::choose_folder", run_handler<choose_folder>, &gui,
                       nullptr);
  Tcl_CreateObjCommand(interp, "::ostrivane::do_scan", run_handler<do_scan>, &gui, nullptr);
  Tcl_CreateObjCommand(interp, "::ostrivane::do_fix", run_handler<do_fix>, &gui, nullptr);
  Tcl_CreateObjCommand(interp, "::ostrivane::do_undo", run_handler<do_undo>, &gui, nullptr);
  Tcl_CreateObjCommand(interp, "::ostrivane::filter_results", run_handler<filter_results>, &gui,
                       nullptr);
  Tcl_CreateObjCommand(interp, "::ostrivane::background_error", ignore_background_error, nullptr,
                       nullptr);
  // An empty path names the current interpreter, so this sets its own background error handler.
  tcl_call(interp, {"interp", "bgerror", "", "::ostrivane::background_error"});
}

void build_table(const Gui& gui) {
  Tcl_Interp* interp = gui.interp;
  tcl_call(interp, {"frame", ".table", "-background", BG});
  // Showing only headings hides the tree's own first column and leaves the five data columns. Each
  // scroll bar and the tree call each other, so dragging a bar moves the rows and scrolling the
  // rows moves the bar.
  tcl_call(interp, {"ttk::treeview",
                    Gui::tree,
                    "-columns",
                    {"file", "line", "col", "status", "reason"},
                    "-show",
                    "headings",
                    "-height",
                    16,
                    "-yscrollcommand",
                    {".table.vsb", "set"},
                    "-xscrollcommand",
                    {".table.hsb", "set"}});
  // Line, Col and Status keep their widths; File and Reason share the extra width.
  struct Column {
    const char* id;
    const char* heading;
    int width;
    const char* anchor;
    bool stretch;
  };
  // Widths are pixels at 96 dpi passed through scaled with gui.scale, so at a scale of 1.5 File
  // starts at 570 pixels and Reason at 390.
  static constexpr Column columns[] = {{"file", "File", 380, "w", true},
                                       {"line", "Line", 70, "center", false},
                                       {"col", "Col", 70, "center", false},
                                       {"status", "Status", 110, "center", false},
                                       {"reason", "Reason", 260, "w", true}};
  for (const Column& column : columns) {
    tcl_call(interp, {Gui::tree, "heading", column.id, "-text", column.heading});
    tcl_call(interp, {Gui::tree, "column", column.id, "-width", scaled(gui.scale, column.width),
                      "-anchor", column.anchor, "-stretch", column.stretch ? 1 : 0});
  }
  // A row that carries the tag fixable, review or read-error is drawn in the matching foreground
  // colour.
  tcl_call(interp, {Gui::tree, "tag", "configure", "fixable", "-foreground", FIXABLE_FG});
  tcl_call(interp, {Gui::tree, "tag", "configure", "review", "-foreground", REVIEW_FG});
  tcl_call(interp, {Gui::tree, "tag", "configure", "read-error", "-foreground", READ_ERROR_FG});

  tcl_call(
      interp,
      {"ttk::scrollbar", ".table.vsb", "-orient", "vertical", "-command", {Gui::tree, "yview"}});
  tcl_call(
      interp,
      {"ttk::scrollbar", ".table.hsb", "-orient", "horizontal", "-command", {Gui::tree, "xview"}});
  // Giving weight to column 0 and row 0 alone lets the tree take all the extra space as .table
  // grows, while the vertical bar keeps its width and the horizontal bar its height.
  tcl_call(interp, {"grid", Gui::tree, "-row", 0, "-column", 0, "-sticky", "nsew"});
  tcl_call(interp, {"grid", ".table.vsb", "-row", 0, "-column", 1, "-sticky", "ns"});
  tcl_call(interp, {"grid", ".table.hsb", "-row", 1, "-column", 0, "-sticky", "ew"});
  tcl_call(interp, {"grid", "columnconfigure", ".table", 0, "-weight", 1});
  tcl_call(interp, {"grid", "rowconfigure", ".table", 0, "-weight", 1});
}

// A program unpacked with Tcl and Tk of its own (the Windows zip) has their script libraries
// beside it, in lib/tcl8.6 and lib/tk8.6, wherever the folder is: they are used when there.
void use_libraries_beside_program(Tcl_Interp* interp) {
  // Null when no executable name was recorded; Tcl and Tk then look for their libraries as they
  // otherwise would.
  const char* program = Tcl_GetNameOfExecutable();
  if (program == nullptr) return;
  // Normalizing before dirname gives the program's absolute folder, even when it was started by a
  // relative path.
  const std::string folder = tcl_to_utf8(
      tcl_call(interp, {"file", "dirname", tcl_call(interp, {"file", "normalize", program})})
          .get());
  for (const auto& [name, variable] :
       {std::pair{"tcl8.6", "tcl_library"}, {"tk8.6", "tk_library"}}) {
    const TclObj library = tcl_call(interp, {"file", "join", folder, "lib", name});
    // file isdirectory answers 1 or 0. Setting tcl_library and tk_library before Tcl_Init and
    // Tk_Init makes their start-up look there; when a folder is missing, its variable stays unset.
    if (tcl_to_utf8(tcl_call(interp, {"file", "isdirectory", library}).get()) == "1") {
      set_tcl_var(interp, variable, tcl_to_utf8(library.get()));
    }
  }
}

}  // namespace

// The steps keep this order: library paths before Tcl_Init, argv0 before Tk_Init. InterpPtr
// deletes the interpreter if either start-up throws, so a failed start leaves no interpreter
// behind.
InterpPtr create_tk_interp() {
  InterpPtr interp(Tcl_CreateInterp());
  use_libraries_beside_program(interp.get());
  if (Tcl_Init(interp.get()) != TCL_OK) {
    throw TclError(tcl_to_utf8(Tcl_GetObjResult(interp.get())));
  }
  // Tk names the application after argv0 and gives the main window that name with a capital
  // first letter as its class: WINDOW_CLASS, which the desktop entry's StartupWMClass names.
  set_tcl_var(interp.get(), "argv0", "ostrivane");
  if (Tk_Init(interp.get()) != TCL_OK) {
    throw TkStartError(tcl_to_utf8(Tcl_GetObjResult(interp.get())));
  }
  return interp;
}

// Lays the window out on a grid of five rows and three columns under the root. pixel_scale is read
// first because every pixel size after it goes through px.
void build_gui(Gui& gui) {
  Tcl_Interp* interp = gui.interp;
  register_handlers(gui);
  gui.scale = pixel_scale(interp);
  const auto px = [&](int pixels) { return scaled(gui.scale, pixels); };

  // OSTRIVANE_VERSION must expand to a string literal, since it is joined to the text around it at
  // compile time.
  tcl_call(interp, {"wm", "title", Gui::root, "Ostrivane v" OSTRIVANE_VERSION " - Quellmoor"});
  // At a scale of 1.25, this asks for 1175x675 and a minimum size of 1000x550.
  tcl_call(interp,
           {"wm", "geometry", Gui::root, std::to_string(px(940)) + "x" + std::to_string(px(540))});
  tcl_call(interp, {"wm", "minsize", Gui::root, px(800), px(440)});
  tcl_call(interp, {Gui::root, "configure", "-background", BG});
  set_window_icon(interp);
  apply_widget_palette(interp);

  // Variables exist before the widgets that show them, so each widget starts with its value.
  set_tcl_var(interp, Gui::e1_var, "");
  // A checkbutton is on when its variable holds 1, so Include subfolders starts checked and the
  // other two start unchecked.
  set_tcl_var(interp, Gui::recurse_var, "1");
  set_tcl_var(interp, Gui::status_var, "Select a folder and click Scan.");
  set_tcl_var(interp, Gui::only_invalid_var, "0");
  set_tcl_var(interp, Gui::all_strings_var, "0");

  // Classic Tk widgets: only they accept per-widget colours.
  tcl_call(interp,
           {"label", ".folder_label", "-text", "Folder:", "-background", BG, "-foreground", FG});
  tcl_call(interp, {"grid", ".folder_label", "-row", 0, "-column", 0, "-padx", px(8), "-pady",
                    px(8), "-sticky", "e"});
  tcl_call(interp, {"entry", ".e1", "-textvariable", Gui::e1_var, "-width", 72, "-background",
                    ENTRY_BG, "-foreground", FG, "-insertbackground", FG});
  tcl_call(interp, {"grid", ".e1", "-row", 0, "-column", 1, "-padx", px(4), "-pady", px(8),
                    "-sticky", "ew"});
  tcl_call(interp, {"button", ".btn_browse", "-text", "Browse", "-width", 10, "-background", BTN,
                    "-foreground", FG, "-command", "::ostrivane::choose_folder"});
  tcl_call(interp,
           {"grid", ".btn_browse", "-row", 0, "-column", 2, "-padx", px(8), "-pady", px(8)});
  // The choices for the next Scan, side by side; the frame comes first so that it lies below
  // them.
  tcl_call(interp, {"frame", ".scan_choices", "-background", BG});
  tcl_call(interp, {"checkbutton", ".recurse", "-text", "Include subfolders", "-variable",
                    Gui::recurse_var, "-background", BG, "-foreground", FG, "-selectcolor",
                    ENTRY_BG, "-activebackground", BG, "-activeforeground", FG});
  tcl_call(interp, {"checkbutton", ".all_strings", "-text", "All string literals", "-variable",
                    Gui::all_strings_var, "-background", BG, "-foreground", FG, "-selectcolor",
                    ENTRY_BG, "-activebackground", BG, "-activeforeground", FG});
  // A two-value -padx pads 0 on the left and px(12) on the right, so each box keeps that space
  // after it.
  tcl_call(interp, {"pack", ".recurse", ".all_strings", "-in", ".scan_choices", "-side", "left",
                    "-padx", std::vector<std::string>{"0", std::to_string(px(12))}});
  tcl_call(interp,
           {"grid", ".scan_choices", "-row", 1, "-column", 1, "-sticky", "w", "-padx", px(4)});
  tcl_call(interp, {"button", ".btn_scan", "-text", "Scan", "-width", 10, "-background", BTN,
                    "-foreground", FG, "-command", "::ostrivane::do_scan"});
  tcl_call(interp, {"grid", ".btn_scan", "-row", 1, "-column", 2, "-padx", px(8), "-pady", px(4)});
  // The themed table and scroll bars use clam with dark styles.
  tcl_call(interp, {"ttk::style", "theme", "use", "clam"});
  tcl_call(interp, {"ttk::style", "configure", "Treeview", "-background", ENTRY_BG,
                    "-fieldbackground", ENTRY_BG, "-foreground", FG, "-rowheight", px(24)});
  tcl_call(interp,
           {"ttk::style", "configure", "Treeview.Heading", "-background", BTN, "-foreground", FG});
  apply_theme_palette(interp);
  build_table(gui);
  tcl_call(interp, {"grid", ".table", "-row", 2, "-column", 0, "-columnspan", 3, "-padx", px(8),
                    "-pady", px(8), "-sticky", "nsew"});
  // Toggling re-filters the last scan without reading any file again.
  tcl_call(interp, {"checkbutton", ".only_invalid", "-text", "Only literals Python warns about",
                    "-variable", Gui::only_invalid_var, "-background", BG, "-foreground", FG,
                    "-selectcolor", ENTRY_BG, "-activebackground", BG, "-activeforeground", FG,
                    "-command", "::ostrivane::filter_results"});
  // This box and Undo Fix share row 3, column 1, one held to the west and the other to the east.
  tcl_call(interp,
           {"grid", ".only_invalid", "-row", 3, "-column", 1, "-sticky", "w", "-padx", px(4)});
  // Undo Fix starts disabled; set_undo_enabled turns it on once last_fix holds written files and
  // off again when it holds none.
  tcl_call(interp, {"button", Gui::btn_undo, "-text", "Undo Fix", "-width", 10, "-background", BTN,
                    "-foreground", FG, "-state", "disabled", "-command", "::ostrivane::do_undo"});
  tcl_call(interp, {"grid", Gui::btn_undo, "-row", 3, "-column", 1, "-sticky", "e", "-padx", px(4),
                    "-pady", px(4)});
  tcl_call(interp,
           {"button", Gui::btn_fix, "-text", "Fix All Fixable", "-width", 16, "-background", BTN,
            "-foreground", FG, "-state", "disabled", "-command", "::ostrivane::do_fix"});
  tcl_call(interp, {"grid", Gui::btn_fix, "-row", 3, "-column", 2, "-padx", px(8), "-pady", px(4)});
  tcl_call(interp, {"label", ".status", "-textvariable", Gui::status_var, "-background", BG,
                    "-foreground", STATUS_FG, "-anchor", "w", "-justify", "left"});
  tcl_call(interp, {"grid", ".status", "-row", 4, "-column", 0, "-columnspan", 3, "-padx", px(8),
                    "-pady", px(6), "-sticky", "ew"});
  // Only column 1 and row 2 get weight, so resizing widens the folder field and grows the table
  // while the labels, buttons and status line keep their size.
  tcl_call(interp, {"grid", "columnconfigure", Gui::root, 1, "-weight", 1});
  tcl_call(interp, {"grid", "rowconfigure", Gui::root, 2, "-weight", 1});
  setup_table_view(gui);
  setup_background_work(gui);
  setup_result_notes(gui);
  setup_open_in_editor(gui);
}

void choose_folder(Gui& gui) {
  // The chooser starts at the folder in the field.
  std::optional<std::string> folder = gui.dialogs.choose_directory(
      "Select folder containing .py files", get_tcl_var(gui.interp, Gui::e1_var));
  // Cancelling, or an empty answer, leaves the field as it is; otherwise the chosen folder
  // replaces its text.
  if (folder && !folder->empty()) set_tcl_var(gui.interp, Gui::e1_var, *folder);
}

}  // namespace ostrivane
