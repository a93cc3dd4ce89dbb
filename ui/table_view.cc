// Sorting the table, the rows' keys, mouse and menu, and what they act on.
#include "ui/table_view.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

#include "analysis/hit.h"
#include "files/collect.h"
#include "files/text_file.h"
#include "ui/cell_fit.h"
#include "ui/commands.h"
#include "ui/open_in_editor.h"
#include "ui/palette.h"
#include "ui/result_notes.h"
#include "ui/row_window.h"
#include "ui/tcl_call.h"

namespace ostrivane {
namespace {

// The five column names. sort_by ignores any name not in this array, and show_sort_arrow and
// setup_table_view go through it to set each heading's image and command.
constexpr const char* COLUMNS[] = {"file", "line", "col", "status", "reason"};
// The single right-click menu, made at the end of setup_table_view. row_menu_command and
// focus_menu_command pop it up, so setup_table_view must run before either of them.
constexpr const char* ROW_MENU = ".row_menu";
// Names of the two bitmap images that setup_table_view creates from the XBM texts below.
// show_sort_arrow uses them only by name, so they must exist before the first sort.
constexpr const char* ARROW_UP = "ostrivane_sort_ascending";
constexpr const char* ARROW_DOWN = "ostrivane_sort_descending";

// 9 x 5 triangles, drawn in the text colour on a transparent ground.
constexpr const char* ARROW_UP_XBM =
    "#define up_width 9\n#define up_height 5\n"
    "static unsigned char up_bits[] = { 0x10, 0x00, 0x38, 0x00, 0x7c, 0x00, 0xfe, 0x00, 0xff, "
    "0x01 };";
constexpr const char* ARROW_DOWN_XBM =
    "#define down_width 9\n#define down_height 5\n"
    "static unsigned char down_bits[] = { 0xff, 0x01, 0xfe, 0x00, 0x7c, 0x00, 0x38, 0x00, 0x10, "
    "0x00 };";

// An ascending Status sort puts fixable rows first, then review, then read-error. Any other status
// ranks 3, so all unknown statuses tie and stable_sort keeps them in scan order.
int status_rank(const std::string& status) {
  if (status == STATUS_FIXABLE) return 0;
  if (status == STATUS_REVIEW) return 1;
  if (status == STATUS_READ_ERROR) return 2;
  return 3;
}

// Every heading is set, and the unsorted ones get the empty image name, which clears an arrow left
// from an earlier sort. For example, sort {"line", true} gives "line" the down arrow and the other
// four no image. A sort column that matches no name clears them all.
void show_sort_arrow(Gui& gui) {
  for (const char* column : COLUMNS) {
    const char* image = "";
    if (gui.sort.column == column) image = gui.sort.descending ? ARROW_DOWN : ARROW_UP;
    tcl_call(gui.interp, {Gui::tree, "heading", column, "-image", image});
  }
}

// Key bindings call the command with no argument, which means the focus row. A caller may instead
// pass a row id, and only the first argument is read. An id that names no result gives nothing,
// and the command then does nothing.
std::optional<std::size_t> row_arg_or_focus(Gui& gui, CommandArgs args) {
  if (args.empty()) return focused_result(gui);
  return result_of_row(gui, tcl_to_utf8(args[0]));
}

// x and y are relative to the table. Over empty space, "identify item" gives an empty id, which
// result_of_row turns into nothing.
std::optional<std::size_t> row_at(Gui& gui, Tcl_Obj* x, Tcl_Obj* y) {
  return result_of_row(
      gui, tcl_call_text(gui.interp, {Gui::tree, "identify", "item", TclObj(x), TclObj(y)}));
}

// The heading command always passes one column name. Any other argument count is ignored rather
// than raised as an error.
void sort_by_command(Gui& gui, CommandArgs args) {
  if (args.size() == 1) sort_by(gui, tcl_to_utf8(args[0]));
}

// With the pointer's x and y (a double click): only on a row's cell, not on a heading or the
// empty space below the rows. Without them: the focus row (Return).
void open_row_command(Gui& gui, CommandArgs args) {
  std::optional<std::size_t> result;
  if (args.size() == 2) {
    if (tcl_call_text(gui.interp, {Gui::tree, "identify", "region", TclObj(args[0]),
                                   TclObj(args[1])}) != "cell") {
      return;
    }
    // A position inside a cell can still give no result, for example an id that no longer names a
    // row, and nothing opens then.
    result = row_at(gui, args[0], args[1]);
  } else {
    result = focused_result(gui);
  }
  // If there is no focus row, Return does nothing.
  if (result) open_row_window(gui, *result);
}

// x, y in the table and x, y on the screen: the row under the pointer becomes the chosen one,
// and the menu acts on it.
void row_menu_command(Gui& gui, CommandArgs args) {
  // %x %y find the row in table coordinates, and %X %Y place the menu on the screen.
  if (args.size() != 4) return;
  const std::optional<std::size_t> result = row_at(gui, args[0], args[1]);
  // A right-click below the last row opens no menu and leaves the selection as it was.
  if (!result) return;
  const std::string id = row_id(*result);
  // The menu's items run their commands without a row argument, so they act on the focus row.
  // Setting both the selection and the focus makes them act on the row that was clicked.
  tcl_call(gui.interp, {Gui::tree, "selection", "set", {id}});
  tcl_call(gui.interp, {Gui::tree, "focus", id});
  tcl_call(gui.interp, {"tk_popup", ROW_MENU, TclObj(args[2]), TclObj(args[3])});
}

// Shift+F10 and the Menu key: the menu of the focus row, below it.
void focus_menu_command(Gui& gui, CommandArgs) {
  // An empty focus, or an id that names no result, opens no menu.
  const std::string id = tcl_call_text(gui.interp, {Gui::tree, "focus"});
  if (!result_of_row(gui, id)) return;
  // bbox returns an empty list for a row scrolled out of view, so the row is brought into view
  // first. The size check below still covers an empty answer.
  tcl_call(gui.interp, {Gui::tree, "see", id});
  const std::vector<TclObj> box =
      tcl_list_elements(gui.interp, tcl_call(gui.interp, {Gui::tree, "bbox", id}).get());
  if (box.size() != 4) return;
  const auto number = [&](const TclObj& obj) { return std::stoi(tcl_to_utf8(obj.get())); };
  // bbox gives x, y, width and height relative to the table. The table's screen origin makes them
  // screen positions: x is 16 pixels right of the row's left edge, and y is the row's bottom edge.
  // For example, rootx 100, rooty 200 and box {0 40 500 20} give x 116 and y 260.
  const int x =
      std::stoi(tcl_call_text(gui.interp, {"winfo", "rootx", Gui::tree})) + number(box[0]) + 16;
  const int y = std::stoi(tcl_call_text(gui.interp, {"winfo", "rooty", Gui::tree})) +
                number(box[1]) + number(box[3]);
  // Selecting the focus row makes the highlighted row the one the menu acts on.
  tcl_call(gui.interp, {Gui::tree, "selection", "set", {id}});
  tcl_call(gui.interp, {"tk_popup", ROW_MENU, x, y});
}

// <<Copy>> calls this with no argument, so it copies the focus row's location.
void copy_location_command(Gui& gui, CommandArgs args) {
  if (std::optional<std::size_t> result = row_arg_or_focus(gui, args)) copy_location(gui, *result);
}

void open_file_command(Gui& gui, CommandArgs args) {
  if (std::optional<std::size_t> result = row_arg_or_focus(gui, args)) {
    open_result_file(gui, *result);
  }
}

void escape_invalid_command(Gui& gui, CommandArgs args) {
  if (std::optional<std::size_t> result = row_arg_or_focus(gui, args)) {
    do_escape_invalid(gui, *result);
  }
}

// Arguments are ignored. The right-click paths set the focus before the menu opens, so this opens
// the row the menu was shown for.
void show_literal_command(Gui& gui, CommandArgs) {
  if (std::optional<std::size_t> result = focused_result(gui)) open_row_window(gui, *result);
}

// Home and End: the first or last row becomes the chosen one and is scrolled into view.
void go_to_row_command(Gui& gui, CommandArgs args) {
  // Any argument other than "last" means the first row.
  if (args.size() != 1) return;
  const std::vector<TclObj> rows =
      tcl_list_elements(gui.interp, tcl_call(gui.interp, {Gui::tree, "children", ""}).get());
  if (rows.empty()) return;
  const TclObj& row = tcl_to_utf8(args[0]) == "last" ? rows.back() : rows.front();
  tcl_call(gui.interp, {Gui::tree, "selection", "set", {tcl_to_utf8(row.get())}});
  tcl_call(gui.interp, {Gui::tree, "focus", row});
  tcl_call(gui.interp, {Gui::tree, "see", row});
}

}  // namespace

// Starts from the identity order 0..n-1. An unknown or empty sort column leaves that scan order
// unchanged.
std::vector<std::size_t> sorted_order(const Gui& gui) {
  std::vector<std::size_t> order(gui.results.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const std::string& column = gui.sort.column;
  const std::vector<ResultRow>& rows = gui.results;
  auto sort = [&](auto less) {
    if (gui.sort.descending) {
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t a, std::size_t b) { return less(b, a); });
    } else {
      std::stable_sort(order.begin(), order.end(), less);
    }
  };
  if (column == "file") {
    // shown_file is called once per row, into a vector indexed like rows, so the comparator does
    // not compute it again for every comparison. The sort compares these texts, not the stored
    // paths.
    std::vector<std::string> shown;
    shown.reserve(rows.size());
    for (const ResultRow& row : rows) shown.push_back(shown_file(gui, row));
    sort([&](std::size_t a, std::size_t b) { return shown[a] < shown[b]; });
  } else if (column == "line") {
    sort([&](std::size_t a, std::size_t b) { return rows[a].line < rows[b].line; });
  } else if (column == "col") {
    sort([&](std::size_t a, std::size_t b) { return rows[a].col < rows[b].col; });
  } else if (column == "status") {
    // Status sorts by status_rank, not alphabetically.
    sort([&](std::size_t a, std::size_t b) {
      return status_rank(rows[a].status) < status_rank(rows[b].status);
    });
  } else if (column == "reason") {
    // std::string compares bytes, and byte order in UTF-8 is the same as code point order.
    sort([&](std::size_t a, std::size_t b) { return rows[a].reason < rows[b].reason; });
  }
  return order;
}

void show_results(Gui& gui) {
  // The whole child list is passed as one word, so every old row is deleted in a single command.
  TclObj old_rows = tcl_call(gui.interp, {Gui::tree, "children", ""});
  tcl_call(gui.interp, {Gui::tree, "delete", old_rows});
  CellFitter fitter(gui);
  // shown_cells is indexed like gui.results, not by display order. Assigning it fresh drops cells
  // from earlier results and sizes it so each row can fill its own index.
  gui.shown_cells.assign(gui.results.size(), {});
  for (std::size_t i : sorted_order(gui)) {
    const ResultRow& row = gui.results[i];
    ShownCells& cells = gui.shown_cells[i];
    cells = cells_of(fitter, gui, row);
    // Rows are inserted at "end" in sorted order, so the table shows sorted_order. The id "r" plus
    // the index lets result_of_row map a row back to its result under any sort. The status is also
    // given as the row's tag.
    tcl_call(gui.interp,
             {Gui::tree, "insert", "", "end", "-id", row_id(i), "-values",
              std::vector<std::string>{cells.file, std::to_string(row.line),
                                       std::to_string(row.col), row.status, cells.reason},
              "-tags", std::vector<std::string>{row.status}});
  }
  show_sort_arrow(gui);
}

// The id needs "r" followed by digits that from_chars consumes to the end, and an index below
// results.size(). With 20 results, "r12" gives 12, while "r", "r12x", "r+1", "r25" and an
// overflowing number all give nothing.
std::optional<std::size_t> result_of_row(const Gui& gui, std::string_view id) {
  if (id.size() < 2 || id[0] != 'r') return std::nullopt;
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(id.data() + 1, id.data() + id.size(), index);
  if (error != std::errc() || end != id.data() + id.size() || index >= gui.results.size()) {
    return std::nullopt;
  }
  return index;
}

// When no row has the focus, Tk returns an empty id, which gives nothing.
std::optional<std::size_t> focused_result(Gui& gui) {
  return result_of_row(gui, tcl_call_text(gui.interp, {Gui::tree, "focus"}));
}

// An unknown name returns before gui.sort is changed.
void sort_by(Gui& gui, std::string_view column) {
  if (std::find(std::begin(COLUMNS), std::end(COLUMNS), column) == std::end(COLUMNS)) return;
  // Clicking the same column again flips the direction, and a new column always starts ascending.
  if (gui.sort.column == column) {
    gui.sort.descending = !gui.sort.descending;
  } else {
    gui.sort = {std::string(column), false};
  }
  // The existing items are reordered by handing the whole id list to "children", instead of being
  // rebuilt. This keeps the cells already fitted by show_results, and it relies on the table
  // holding exactly one row per result.
  std::vector<std::string> ids;
  ids.reserve(gui.results.size());
  for (std::size_t i : sorted_order(gui)) ids.push_back(row_id(i));
  tcl_call(gui.interp, {Gui::tree, "children", "", ids});
  show_sort_arrow(gui);
  // After reordering, the focus row is scrolled back into view. An empty focus is skipped.
  const std::string focus = tcl_call_text(gui.interp, {Gui::tree, "focus"});
  if (!focus.empty()) tcl_call(gui.interp, {Gui::tree, "see", focus});
}

// Clearing first makes the clipboard hold only this text. at() throws std::out_of_range for an
// index past the results.
void copy_location(Gui& gui, std::size_t result) {
  tcl_call(gui.interp, {"clipboard", "clear"});
  // "--" stops a location beginning with a dash from being read as a clipboard option.
  tcl_call(gui.interp, {"clipboard", "append", "--", location_text(gui.results.at(result))});
}

void setup_table_view(Gui& gui) {
  Tcl_Interp* interp = gui.interp;
  register_command(gui, "::ostrivane::sort_by", run_handler_with_args<sort_by_command>);
  register_command(gui, "::ostrivane::open_row", run_handler_with_args<open_row_command>);
  register_command(gui, "::ostrivane::row_menu", run_handler_with_args<row_menu_command>);
  register_command(gui, "::ostrivane::copy_location", run_handler_with_args<copy_location_command>);
  register_command(gui, "::ostrivane::open_file", run_handler_with_args<open_file_command>);
  register_command(gui, "::ostrivane::escape_invalid",
                   run_handler_with_args<escape_invalid_command>);
  register_command(gui, "::ostrivane::show_literal", run_handler_with_args<show_literal_command>);
  register_command(gui, "::ostrivane::go_to_row", run_handler_with_args<go_to_row_command>);
  register_command(gui, "::ostrivane::focus_menu", run_handler_with_args<focus_menu_command>);
  // A resize or a new choice while work runs is shown at once.
  register_command(gui, "::ostrivane::fit_columns", run_any_time<fit_columns>);
  register_command(gui, "::ostrivane::show_scope", run_any_time<show_scope>);

  // Both images take the text colour FG. They must exist before show_sort_arrow first names them.
  tcl_call(interp,
           {"image", "create", "bitmap", ARROW_UP, "-data", ARROW_UP_XBM, "-foreground", FG});
  tcl_call(interp,
           {"image", "create", "bitmap", ARROW_DOWN, "-data", ARROW_DOWN_XBM, "-foreground", FG});
  for (const char* column : COLUMNS) {
    // The command is given as a two-element list, so Tk runs sort_by with the column as a single
    // argument.
    tcl_call(interp, {Gui::tree, "heading", column, "-command", {"::ostrivane::sort_by", column}});
  }

  // Binding scripts are fixed texts; Tk puts only the pointer's numbers into them.
  struct Binding {
    const char* widget;
    const char* event;
    const char* script;
  };
  // In these scripts, %x %y are table-relative and %X %Y are screen positions. "; break" stops the
  // event from reaching the widget class's own binding afterwards. The leading "+" on
  // <ButtonRelease-1> adds to the existing binding instead of replacing it.
  static constexpr Binding bindings[] = {
      {".e1", "<Return>", "::ostrivane::do_scan"},
      {".e1", "<KP_Enter>", "::ostrivane::do_scan"},
      {Gui::tree.data(), "<Double-Button-1>", "::ostrivane::open_row %x %y"},
      {Gui::tree.data(), "<Return>", "::ostrivane::open_row; break"},
      {Gui::tree.data(), "<KP_Enter>", "::ostrivane::open_row; break"},
      {Gui::tree.data(), "<Button-3>", "::ostrivane::row_menu %x %y %X %Y"},
      {Gui::tree.data(), "<<Copy>>", "::ostrivane::copy_location"},
      {Gui::tree.data(), "<Home>", "::ostrivane::go_to_row first"},
      {Gui::tree.data(), "<End>", "::ostrivane::go_to_row last"},
      {Gui::tree.data(), "<Shift-F10>", "::ostrivane::focus_menu; break"},
      {Gui::tree.data(), "<Menu>", "::ostrivane::focus_menu; break"},
      // A new width, from the window or a dragged column edge, cuts the texts anew, once.
      {Gui::tree.data(), "<Configure>",
       "after cancel ::ostrivane::fit_columns; after idle ::ostrivane::fit_columns"},
      {Gui::tree.data(), "<ButtonRelease-1>",
       "+after cancel ::ostrivane::fit_columns; after idle ::ostrivane::fit_columns"},
      {Gui::tree.data(), "<<TreeviewSelect>>", "::ostrivane::show_scope"},
      // Shortcuts anywhere in the main window: F5 scans, Ctrl+L goes to the folder field.
      {".", "<F5>", "::ostrivane::do_scan"},
      {".", "<Control-l>", "focus .e1; .e1 selection range 0 end"},
      // Return presses the focused button or check box, as Space does.
      {"Button", "<Return>", "%W invoke; break"},
      {"Button", "<KP_Enter>", "%W invoke; break"},
      {"Checkbutton", "<Return>", "%W invoke; break"},
      {"Checkbutton", "<KP_Enter>", "%W invoke; break"},
  };
  for (const Binding& binding : bindings) {
    tcl_call(interp, {"bind", binding.widget, binding.event, binding.script});
  }
  // The themed table draws no focus ring of its own: its frame shows one while it has the focus.
  tcl_call(interp, {".table", "configure", "-highlightthickness", 2, "-highlightbackground", BG,
                    "-highlightcolor", FOCUS_RING});
  // highlightcolor applies only while the frame itself has the focus, and the frame never takes
  // it. So the table's focus events switch the frame's unfocused colour between FOCUS_RING and BG.
  tcl_call(interp, {"bind",
                    Gui::tree,
                    "<FocusIn>",
                    {".table", "configure", "-highlightbackground", FOCUS_RING}});
  tcl_call(interp,
           {"bind", Gui::tree, "<FocusOut>", {".table", "configure", "-highlightbackground", BG}});

  // With -tearoff 0 the menu has no tear-off entry.
  tcl_call(interp, {"menu", ROW_MENU, "-tearoff", 0});
  // None of these items passes a row, so each acts on the focus row, which both popup paths set
  // first.
  tcl_call(interp, {ROW_MENU, "add", "command", "-label", "Show literal", "-command",
                    "::ostrivane::show_literal"});
  tcl_call(interp, {ROW_MENU, "add", "command", "-label", "Open file", "-command",
                    "::ostrivane::open_file"});
  tcl_call(interp, {ROW_MENU, "add", "command", "-label", "Copy location", "-command",
                    "::ostrivane::copy_location"});
}

}  // namespace ostrivane
