// The window built in-process (no event loop) with the dialogs replaced by recording stand-ins.
#include "ui/gui.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/scan.h"
#include "files/text_file.h"
#include "ui/row_names.h"
#include "ui/tcl_call.h"
#include "ui/window_test.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// One bytes literal: a review row and nothing to fix.
constexpr const char* ONLY_REVIEW = "z = b\"\"\"\\d\"\"\"\n";

// Fixture for driving the built window by Tcl commands; `gui`, `dir`, `boxes`, `next_folder`,
// `answer_yes`, `call` and `list` come from WindowTest and are used here without being declared.
class GuiTest : public WindowTest {
 protected:
  // Each table row as its five values followed by its tags. A File or Reason cut to its column
  // (a start of the whole text, then "…") is given whole, once it is checked to be such a cut.
  std::vector<std::vector<std::string>> table() {
    // Rows are gathered in the tree's own order, so comparisons against expected rows also check
    // the order of the hits.
    std::vector<std::vector<std::string>> rows;
    // The children of the root item "" are the top-level rows; the tree shows headings only, so
    // there are no nested items.
    for (const std::string& id : list({Gui::tree, "children", ""})) {
      std::vector<std::string> row = list({Gui::tree, "item", id, "-values"});
      // The item id is taken as one leading character followed by the result's index, e.g. "r5"
      // gives 5, which then selects the matching entry of `gui.results`.
      const std::size_t result = std::stoul(id.substr(1));
      // The untruncated texts for the File column (index 0) and the Reason column (index 4), taken
      // from the stored result rather than from the widget.
      const std::string whole[] = {row_file(result), gui.results.at(result).reason};
      for (const std::size_t column : {0u, 4u}) {
        std::string& cell = row[column];
        // Column 0 maps to `whole[0]` and column 4 to `whole[1]`.
        const std::string& text = whole[column == 0 ? 0 : 1];
        // U+2026 takes three bytes in UTF-8, so the size checks below work in bytes, not
        // characters.
        const std::string ellipsis = "\u2026";
        // A cell is replaced only if it differs from the full text, ends in the ellipsis, and what
        // comes before the ellipsis starts the full text. For example, "long_name…" is accepted
        // for "long_name_file.py". A cell that ends in "…" but is not such a prefix is left as is,
        // so the comparison with the expected rows fails.
        if (cell != text && cell.size() >= ellipsis.size() &&
            cell.compare(cell.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0 &&
            text.rfind(cell.substr(0, cell.size() - ellipsis.size()), 0) == 0) {
          // The cell is widened back to the full text so that expected rows need not predict where
          // the window cut it.
          cell = text;
        }
      }
      // Tags come after the five values, so a row with one status tag has six entries, matching
      // the layout `expected_rows` builds.
      for (const std::string& tag : list({Gui::tree, "item", id, "-tags"})) row.push_back(tag);
      rows.push_back(row);
    }
    return rows;
  }

  // `at` throws on an index outside `gui.results`, so an item id that names no result fails the
  // test loudly instead of reading past the end.
  std::string row_file(std::size_t result) { return shown_file(gui, gui.results.at(result)); }

  // The rows a scan of these files must show, with the reasons the scanner gives.
  std::vector<std::vector<std::string>> expected_rows(
      const std::vector<std::pair<std::string, fs::path>>& shown_and_real) {
    // One expected row per scanner hit, so a file with no hits (such as empty.py) adds no rows at
    // all.
    std::vector<std::vector<std::string>> rows;
    for (const auto& [shown, real] : shown_and_real) {
      for (const Hit& hit : scan_file(real)) {
        // The status is given twice: once as the Status value and once as the single tag that
        // `table` appends after the values.
        rows.push_back({shown, std::to_string(hit.line), std::to_string(hit.col),
                        std::string(hit.status), std::string(hit.reason), std::string(hit.status)});
      }
    }
    return rows;
  }

  // The entry's text is bound to this variable (::e1_var per the settings test), so writing it has
  // the same effect as typing into the field.
  void set_folder(const std::string& text) { set_tcl_var(gui.interp, Gui::e1_var, text); }
  // `invoke` runs the button's -command as a click would; Tk ignores it on a disabled button.
  void press(const char* button) { call({button, "invoke"}); }
  std::string status() { return get_tcl_var(gui.interp, Gui::status_var); }
  // Returns "normal" or "disabled", the two states the tests expect of the Fix button.
  std::string fix_state() { return call({Gui::btn_fix, "cget", "-state"}); }

  // Two fixable literals in a.py, a review and a fixable one in b.py, an unreadable
  // broken.py, no literal in empty.py, one fixable literal in pkg/c.py.
  void make_sample_tree() {
    write_bytes(dir / "a.py", TWO_FIXABLE);
    write_bytes(dir / "b.py", REVIEW_THEN_FIXABLE);
    // A dangling symbolic link: it names a file that is never created, so it cannot be opened and
    // a recursive scan reports it as a read-error row.
    fs::create_symlink(dir / "missing", dir / "broken.py");
    // An empty file still counts as a scanned file in the summary but gives no row.
    write_bytes(dir / "empty.py", "");
    write_bytes(dir / "pkg" / "c.py", ONE_FIXABLE);
  }
};

// Each case is a Tcl command and the exact string it must return right after the window is built,
// before any scan.
TEST_F(GuiTest, WindowHasItsSettingsAndInitialState) {
  struct Case {
    std::vector<std::string> words;
    std::string expected;
  };
  const Case cases[] = {
      {{"wm", "title", "."}, "Ostrivane v2.0 - Quellmoor"},
      {{"winfo", "class", "."}, "Ostrivane"},
      {{"wm", "minsize", "."}, "800 440"},
      {{".", "cget", "-background"}, "#202020"},
      {{"ttk::style", "theme", "use"}, "clam"},
      {{"ttk::style", "configure", "Treeview", "-background"}, "#2b2b2b"},
      {{"ttk::style", "configure", "Treeview", "-fieldbackground"}, "#2b2b2b"},
      {{"ttk::style", "configure", "Treeview", "-foreground"}, "#e0e0e0"},
      {{"ttk::style", "configure", "Treeview", "-rowheight"}, "24"},
      {{"ttk::style", "configure", "Treeview.Heading", "-background"}, "#3a3a3a"},
      {{"ttk::style", "configure", "Treeview.Heading", "-foreground"}, "#e0e0e0"},
      // Layout: grid placement of every widget, and which rows and columns stretch.
      {{"grid", "info", ".folder_label"},
       "-in . -column 0 -row 0 -columnspan 1 -rowspan 1 -ipadx 0 -ipady 0 -padx 8 -pady 8 "
       "-sticky e"},
      {{"grid", "info", ".e1"},
       "-in . -column 1 -row 0 -columnspan 1 -rowspan 1 -ipadx 0 -ipady 0 -padx 4 -pady 8 "
       "-sticky ew"},
      {{"grid", "info", ".btn_browse"},
       "-in . -column 2 -row 0 -columnspan 1 -rowspan 1 -ipadx 0 -ipady 0 -padx 8 -pady 8 "
       "-sticky {}"},
      {{"grid", "info", ".scan_choices"},
       "-in . -column 1 -row 1 -columnspan 1 -rowspan 1 -ipadx 0 -ipady 0 -padx 4 -pady 0 "
       "-sticky w"},
      {{"pack", "slaves", ".scan_choices"}, ".recurse .all_strings"},
      {{"grid", "info", ".btn_scan"},
       "-in . -column 2 -row 1 -columnspan 1 -rowspan 1 -ipadx 0 -ipady 0 -padx 8 -pady 4 "
       "-sticky {}"},
      {{"grid", "info", ".table"},
       "-in . -column 0 -row 2 -columnspan 3 -rowspan 1 -ipadx 0 -ipady 0 -padx 8 -pady 8 "
       "-sticky nesw"},
      {{"grid", "info", ".btn_fix"},
       "-in . -column 2 -row 3 -columnspan 1 -rowspan 1 -ipadx 0 -ipady 0 -padx 8 -pady 4 "
       "-sticky {}"},
      {{"grid", "info", ".status"},
       "-in . -column 0 -row 4 -columnspan 3 -rowspan 1 -ipadx 0 -ipady 0 -padx 8 -pady 6 "
       "-sticky ew"},
      {{"grid", "info", ".table.tree"},
       "-in .table -column 0 -row 0 -columnspan 1 -rowspan 1 -ipadx 0 -ipady 0 -padx 0 -pady 0 "
       "-sticky nesw"},
      {{"grid", "info", ".table.vsb"},
       "-in .table -column 1 -row 0 -columnspan 1 -rowspan 1 -ipadx 0 -ipady 0 -padx 0 -pady 0 "
       "-sticky ns"},
      {{"grid", "info", ".table.hsb"},
       "-in .table -column 0 -row 1 -columnspan 1 -rowspan 1 -ipadx 0 -ipady 0 -padx 0 -pady 0 "
       "-sticky ew"},
      {{"grid", "columnconfigure", ".", "0", "-weight"}, "0"},
      {{"grid", "columnconfigure", ".", "1", "-weight"}, "1"},
      {{"grid", "columnconfigure", ".", "2", "-weight"}, "0"},
      {{"grid", "rowconfigure", ".", "0", "-weight"}, "0"},
      {{"grid", "rowconfigure", ".", "1", "-weight"}, "0"},
      {{"grid", "rowconfigure", ".", "2", "-weight"}, "1"},
      {{"grid", "rowconfigure", ".", "3", "-weight"}, "0"},
      {{"grid", "rowconfigure", ".", "4", "-weight"}, "0"},
      {{"grid", "columnconfigure", ".table", "0", "-weight"}, "1"},
      {{"grid", "rowconfigure", ".table", "0", "-weight"}, "1"},
      // Widgets.
      {{".folder_label", "cget", "-text"}, "Folder:"},
      {{".folder_label", "cget", "-background"}, "#202020"},
      {{".folder_label", "cget", "-foreground"}, "#e0e0e0"},
      {{".e1", "cget", "-textvariable"}, "::e1_var"},
      {{".e1", "cget", "-width"}, "72"},
      {{".e1", "cget", "-background"}, "#2b2b2b"},
      {{".e1", "cget", "-foreground"}, "#e0e0e0"},
      {{".e1", "cget", "-insertbackground"}, "#e0e0e0"},
      {{".btn_browse", "cget", "-text"}, "Browse"},
      {{".btn_browse", "cget", "-width"}, "10"},
      {{".btn_browse", "cget", "-background"}, "#3a3a3a"},
      {{".btn_browse", "cget", "-foreground"}, "#e0e0e0"},
      {{".btn_browse", "cget", "-command"}, "::ostrivane::choose_folder"},
      {{".recurse", "cget", "-text"}, "Include subfolders"},
      {{".recurse", "cget", "-variable"}, "::recurse_var"},
      {{".recurse", "cget", "-background"}, "#202020"},
      {{".recurse", "cget", "-foreground"}, "#e0e0e0"},
      {{".recurse", "cget", "-selectcolor"}, "#2b2b2b"},
      {{".recurse", "cget", "-activebackground"}, "#202020"},
      {{".recurse", "cget", "-activeforeground"}, "#e0e0e0"},
      {{".btn_scan", "cget", "-text"}, "Scan"},
      {{".btn_scan", "cget", "-width"}, "10"},
      {{".btn_scan", "cget", "-background"}, "#3a3a3a"},
      {{".btn_scan", "cget", "-foreground"}, "#e0e0e0"},
      {{".btn_scan", "cget", "-command"}, "::ostrivane::do_scan"},
      {{".table", "cget", "-background"}, "#202020"},
      {{".btn_fix", "cget", "-text"}, "Fix All Fixable"},
      {{".btn_fix", "cget", "-width"}, "16"},
      {{".btn_fix", "cget", "-background"}, "#3a3a3a"},
      {{".btn_fix", "cget", "-foreground"}, "#e0e0e0"},
      {{".btn_fix", "cget", "-command"}, "::ostrivane::do_fix"},
      {{".btn_fix", "cget", "-state"}, "disabled"},
      {{".status", "cget", "-textvariable"}, "::status_var"},
      {{".status", "cget", "-background"}, "#202020"},
      {{".status", "cget", "-foreground"}, "#a0a0a0"},
      {{".status", "cget", "-anchor"}, "w"},
      // The table: columns, headings, widths, alignment, tags and scroll bars.
      {{".table.tree", "cget", "-columns"}, "file line col status reason"},
      {{".table.tree", "cget", "-show"}, "headings"},
      {{".table.tree", "cget", "-height"}, "16"},
      {{".table.tree", "heading", "file", "-text"}, "File"},
      {{".table.tree", "heading", "line", "-text"}, "Line"},
      {{".table.tree", "heading", "col", "-text"}, "Col"},
      {{".table.tree", "heading", "status", "-text"}, "Status"},
      {{".table.tree", "heading", "reason", "-text"}, "Reason"},
      {{".table.tree", "column", "file", "-width"}, "380"},
      {{".table.tree", "column", "line", "-width"}, "70"},
      {{".table.tree", "column", "col", "-width"}, "70"},
      {{".table.tree", "column", "status", "-width"}, "110"},
      {{".table.tree", "column", "reason", "-width"}, "260"},
      {{".table.tree", "column", "file", "-anchor"}, "w"},
      {{".table.tree", "column", "line", "-anchor"}, "center"},
      {{".table.tree", "column", "col", "-anchor"}, "center"},
      {{".table.tree", "column", "status", "-anchor"}, "center"},
      {{".table.tree", "column", "reason", "-anchor"}, "w"},
      {{".table.tree", "tag", "configure", "fixable", "-foreground"}, "#7CFC00"},
      {{".table.tree", "tag", "configure", "review", "-foreground"}, "#FFA500"},
      {{".table.tree", "tag", "configure", "read-error", "-foreground"}, "#FF6347"},
      {{".table.tree", "cget", "-yscrollcommand"}, ".table.vsb set"},
      {{".table.tree", "cget", "-xscrollcommand"}, ".table.hsb set"},
      {{".table.vsb", "cget", "-command"}, ".table.tree yview"},
      {{".table.hsb", "cget", "-command"}, ".table.tree xview"},
      {{".table.vsb", "cget", "-orient"}, "vertical"},
      {{".table.hsb", "cget", "-orient"}, "horizontal"},
      {{"winfo", "class", ".table.tree"}, "Treeview"},
      {{"winfo", "class", ".table.vsb"}, "TScrollbar"},
      {{".table.tree", "children", ""}, ""},
      // Initial values.
      {{"set", "::e1_var"}, ""},
      {{"set", "::recurse_var"}, "1"},
      {{".recurse", "cget", "-onvalue"}, "1"},
      {{"set", "::status_var"}, "Select a folder and click Scan."},
  };
  // Each case is evaluated word by word through Tcl_EvalObjv rather than as a script, so words
  // containing spaces or braces need no quoting.
  for (const Case& c : cases) {
    // A fixed array of eight slots, which is why the next line rejects cases with more than eight
    // words.
    Tcl_Obj* objv[8];
    ASSERT_LE(c.words.size(), 8u);
    // The TclObj wrappers own the objects; `held` keeps them alive for as long as `objv` points at
    // them.
    std::vector<TclObj> held;
    for (const std::string& word : c.words) held.push_back(tcl_string(word));
    for (std::size_t i = 0; i < held.size(); ++i) objv[i] = held[i].get();
    // TCL_EVAL_GLOBAL runs the command at global level. On failure the first two words and the
    // interpreter's error text identify the case.
    ASSERT_EQ(Tcl_EvalObjv(gui.interp, static_cast<int>(held.size()), objv, TCL_EVAL_GLOBAL),
              TCL_OK)
        << c.words[0] << " " << c.words[1] << ": " << Tcl_GetStringResult(gui.interp);
    // The whole command is joined into one string so that a failed comparison names the case it
    // came from.
    std::string joined;
    for (const std::string& word : c.words) joined += word + " ";
    EXPECT_EQ(tcl_to_utf8(Tcl_GetObjResult(gui.interp)), c.expected) << joined;
  }
  // Building the window alone must neither scan nor open any dialog.
  EXPECT_TRUE(gui.results.empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(GuiTest, ResizingGrowsOnlyTheEntryColumnAndTableRowDownToTheMinimum) {
  // The window is shown and `update` is run so that geometry is computed; `winfo` sizes are only
  // meaningful after that.
  call({"wm", "deiconify", "."});
  call({"update"});
  // The default size, which is larger than the minimum of 800x440 checked by the settings test.
  EXPECT_EQ(call({"winfo", "width", "."}), "940");
  EXPECT_EQ(call({"winfo", "height", "."}), "540");
  auto size_of = [this](const char* widget) {
    return std::pair(std::stoi(call({"winfo", "width", widget})),
                     std::stoi(call({"winfo", "height", widget})));
  };
  // The entries of `grown` below are listed in the same order as this array.
  const char* widgets[] = {".e1", ".btn_browse", ".btn_scan", ".table", ".btn_fix", ".status"};
  std::vector<std::pair<int, int>> before;
  for (const char* widget : widgets) before.push_back(size_of(widget));

  // Grows the window by exactly 100 pixels in each direction.
  call({"wm", "geometry", ".", "1040x640"});
  call({"update"});
  // Only column 1 and row 2 of the root grid have weight 1. The entry (column 1) gains 100 in
  // width; the table spans all three columns in row 2 and gains 100 both ways; the status line
  // spans the columns and gains width only. The buttons sit in column 2, which has weight 0, and
  // keep their size.
  std::vector<std::pair<int, int>> grown = {{before[0].first + 100, before[0].second},
                                            before[1],
                                            before[2],
                                            {before[3].first + 100, before[3].second + 100},
                                            before[4],
                                            {before[5].first + 100, before[5].second}};
  for (std::size_t i = 0; i < grown.size(); ++i) {
    EXPECT_EQ(size_of(widgets[i]), grown[i]) << widgets[i];
  }

  // A size below the minimum is asked for, and the window manager holds the window at 800x440.
  call({"wm", "geometry", ".", "500x300"});
  call({"update"});
  EXPECT_EQ(call({"winfo", "width", "."}), "800");
  EXPECT_EQ(call({"winfo", "height", "."}), "440");
}

// Each pass rebuilds the interpreter and the window under a different environment, then checks
// that the compiled-in icon images exist at four sizes.
TEST_F(GuiTest, AMissingOrUnusableIconFileGivesTheProjectIconAndNoMessage) {
  // An .ico cannot be a window icon on X11; whether the file is under LOCALAPPDATA or, without
  // it, under ~/AppData/Local, or missing, the window is built with the compiled-in icon.
  const char* saved_local = std::getenv("LOCALAPPDATA");
  // getenv returns null for an unset variable. The values are copied now because the pointers may
  // be invalidated by setenv or unsetenv.
  const char* saved_home = std::getenv("HOME");
  const std::string old_local = saved_local ? saved_local : "";
  const std::string old_home = saved_home ? saved_home : "";
  // An .ico whose contents are not an image, at the path used when LOCALAPPDATA is set.
  write_bytes(dir / "local" / "Quellmoor" / "Icon" / "icon.ico", "not an icon");
  // An empty .ico at the path used under HOME when LOCALAPPDATA is absent.
  write_bytes(dir / "home" / "AppData" / "Local" / "Quellmoor" / "Icon" / "icon.ico", "");
  // A folder with no Quellmoor subtree, so that under it the icon file is missing.
  fs::create_directories(dir / "empty");
  for (const char* where : {"LOCALAPPDATA", "HOME", "missing"}) {
    SCOPED_TRACE(where);
    if (where == std::string("HOME")) {
      // LOCALAPPDATA is removed so that the lookup falls back to HOME.
      unsetenv("LOCALAPPDATA");
      setenv("HOME", (dir / "home").c_str(), 1);
    } else {
      // The "missing" pass points LOCALAPPDATA at the empty folder; the LOCALAPPDATA pass points
      // it at the folder holding the unusable icon.
      setenv("LOCALAPPDATA", (dir / (where == std::string("missing") ? "empty" : "local")).c_str(),
             1);
    }
    // The old interpreter is destroyed before a new one is created, so the window is built from
    // nothing under the new environment.
    interp.reset();
    interp = create_tk_interp();
    gui.interp = interp.get();
    EXPECT_NO_THROW(build_gui(gui));
    // An empty result means no bitmap icon was set from the file.
    EXPECT_EQ(call({"wm", "iconbitmap", "."}), "");
    EXPECT_EQ(call({"wm", "title", "."}), "Ostrivane v2.0 - Quellmoor");
    for (int size : {16, 32, 48, 128}) {
      const std::string image = "ostrivane_icon_" + std::to_string(size);
      EXPECT_EQ(call({"image", "width", image}), std::to_string(size));
      EXPECT_EQ(call({"image", "height", image}), std::to_string(size));
      // A pixel of the green r's stem, and the dark background in a corner.
      EXPECT_EQ(call({image, "get", size / 4, size * 3 / 4}), "124 252 0");
      EXPECT_EQ(call({image, "get", size / 2, size - size / 8}), "32 32 32");
    }
  }
  // The environment is restored as it was found: the variables are set back to their saved values,
  // or unset if they were absent. EXPECT failures do not stop the test, so this restore always
  // runs.
  saved_local ? setenv("LOCALAPPDATA", old_local.c_str(), 1) : unsetenv("LOCALAPPDATA");
  saved_home ? setenv("HOME", old_home.c_str(), 1) : unsetenv("HOME");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(GuiTest, BrowseReplacesTheFolderFieldAndCancelKeepsIt) {
  // The first press finds no folder queued in `next_folder`, so the chooser returns nothing, as
  // Cancel does, and the field keeps its text.
  set_folder("old text");
  press(".btn_browse");
  EXPECT_EQ(get_tcl_var(gui.interp, Gui::e1_var), "old text");

  // A non-ASCII name containing brackets and a dollar sign. If the text were evaluated as Tcl, it
  // would run a command or substitute a variable instead of being stored as written.
  next_folder = "/tmp/Grüße [exec touch x] $env(HOME)";
  press(".btn_browse");
  // The text must come back exactly as given, both from the variable and from the entry widget's
  // own text.
  EXPECT_EQ(get_tcl_var(gui.interp, Gui::e1_var), *next_folder);
  EXPECT_EQ(call({".e1", "get"}), *next_folder);

  // The chooser starts at the folder in the field.
  const std::string title = "Select folder containing .py files";
  // Each call to the chooser is recorded with its title and start folder. Both calls start at "old
  // text" because the first one was cancelled.
  EXPECT_EQ(boxes,
            (std::vector<Box>{{"choose", title, "old text"}, {"choose", title, "old text"}}));
  // Choosing a folder does not scan.
  EXPECT_EQ(status(), "Select a folder and click Scan.");
  // Choosing a folder must neither scan nor change the status line.
  EXPECT_TRUE(gui.results.empty());
}

TEST_F(GuiTest, TkDialogsShowTheTextsAndReturnTheAnswers) {
  // The real dialogs wait for a click; a timer script reads each one and answers it.
  const Dialogs tk = tk_dialogs(gui.interp);
  // After 50 ms a timer saves the message box's title and text into ::seen, then invokes the named
  // button. The timer fires while the blocking dialog call is waiting for its answer.
  auto answer_later = [this](const char* button) {
    call({"after", "50",
          std::string("set ::seen [list [wm title .__tk__messagebox] "
                      "[.__tk__messagebox.msg cget -text]]; "
                      ".__tk__messagebox.") +
              button + " invoke"});
  };
  const std::string question = "Fix 2 file(s)?\n\n.bak backups will be created.";
  // Tcl's `list` puts braces around the message because it contains spaces and newlines, so ::seen
  // holds the title followed by the braced text.
  const std::string seen_question = "Belvarin {" + question + "}";

  answer_later("yes");
  EXPECT_TRUE(tk.ask_yes_no("Belvarin", question));
  EXPECT_EQ(call({"set", "::seen"}), seen_question);
  answer_later("no");
  EXPECT_FALSE(tk.ask_yes_no("Belvarin", question));
  answer_later("ok");
  // The empty third argument is the dialog's detail text; the answer is only to press OK.
  tk.show_warning("Belvarin", "Select a valid folder first.", "");
  EXPECT_EQ(call({"set", "::seen"}), "Belvarin {Select a valid folder first.}");
  answer_later("ok");
  tk.show_info("Belvarin", "No fixable files found.", "");
  EXPECT_EQ(call({"set", "::seen"}), "Belvarin {No fixable files found.}");

  // A folder name containing non-ASCII letters and brackets, to check that the start folder
  // reaches the dialog without being altered.
  const std::string picked = (dir / "Grüße [x]").string();
  fs::create_directory(picked);
  // The script reads the directory dialog's title and its entry text, then cancels, so
  // `choose_directory` must return no value.
  call({"after", "50",
        "set ::seen [list [wm title .__tk_choosedir] [.__tk_choosedir.contents.f2.ent get]]; "
        ".__tk_choosedir.contents.f2.cancel invoke"});
  EXPECT_EQ(tk.choose_directory("Select folder containing .py files", picked), std::nullopt);
  // The entry shows the start folder braced as one list element, because the folder name contains
  // a space.
  EXPECT_EQ(call({"set", "::seen"}), "{Select folder containing .py files} {" + picked + "}");
  // The path is handed over through a variable; `$::picked` then inserts it as one word, so its
  // brackets are never evaluated as commands.
  set_tcl_var(gui.interp, "::picked", picked);
  // The timer types the path into the entry and presses OK, then queues another OK 50 ms later, so
  // the dialog returns the typed folder.
  call({"after", "50",
        ".__tk_choosedir.contents.f2.ent delete 0 end; "
        ".__tk_choosedir.contents.f2.ent insert 0 $::picked; "
        ".__tk_choosedir.contents.f2.ok invoke; "
        "after 50 {.__tk_choosedir.contents.f2.ok invoke}"});
  EXPECT_EQ(tk.choose_directory("Select folder containing .py files", ""), picked);
}

TEST_F(GuiTest, ScanShowsEveryHitInFileAndSourceOrder) {
  make_sample_tree();
  const std::vector<std::pair<std::string, fs::path>> files = {{"a.py", dir / "a.py"},
                                                               {"b.py", dir / "b.py"},
                                                               {"broken.py", dir / "broken.py"},
                                                               {"empty.py", dir / "empty.py"},
                                                               {"pkg/c.py", dir / "pkg" / "c.py"}};
  // Six hits: two in a.py, two in b.py, one read error for broken.py, none for empty.py and one in
  // pkg/c.py.
  const auto rows = expected_rows(files);
  ASSERT_EQ(rows.size(), 6u);
  // The positions and statuses that the sample files were written to give.
  const std::vector<std::vector<std::string>> shape = {
      {"a.py", "1", "4", "fixable"},         {"a.py", "2", "4", "fixable"},
      {"b.py", "1", "5", "review"},          {"b.py", "2", "4", "fixable"},
      {"broken.py", "0", "0", "read-error"}, {"pkg/c.py", "2", "4", "fixable"}};
  // Only file, line, column and status are pinned here; the reason text is whatever the scanner
  // gives, and it is checked below through `expected_rows`.
  for (std::size_t i = 0; i < shape.size(); ++i) {
    EXPECT_EQ(std::vector<std::string>(rows[i].begin(), rows[i].begin() + 4), shape[i]);
  }

  // Surrounding white space and a trailing separator name the same folder; a second scan
  // replaces the rows instead of adding to them.
  for (const std::string& text :
       {dir.string(), "  " + dir.string() + "\t ", dir.string() + "/", dir.string()}) {
    SCOPED_TRACE(text);
    set_folder(text);
    press(".btn_scan");
    EXPECT_EQ(table(), rows);
    // ASSERT rather than EXPECT, because the next lines index `results[5]`.
    ASSERT_EQ(gui.results.size(), rows.size());
    EXPECT_EQ(gui.results[5].file.filename(), "c.py");
    EXPECT_EQ(gui.results[5].file.parent_path().filename(), "pkg");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(gui.results[i].line, std::stoul(rows[i][1]));
      EXPECT_EQ(gui.results[i].col, std::stoul(rows[i][2]));
      EXPECT_EQ(gui.results[i].status, rows[i][3]);
      EXPECT_EQ(gui.results[i].reason, rows[i][4]);
      // Results keep the full path of the file under the chosen folder, while the table shows it
      // relative to that folder.
      EXPECT_TRUE(gui.results[i].file.native().starts_with(dir.native())) << gui.results[i].file;
    }
    // Five files scanned (a, b, broken, empty, c) and one count per row status: 4 fixable, 1
    // review, 1 error.
    EXPECT_EQ(status(), "Scanned 5 file(s) | 4 fixable | 1 review | 1 error(s)");
    EXPECT_EQ(fix_state(), "normal");
  }

  // Without subfolders pkg/c.py is left out, and so is the dangling link (not a file).
  set_tcl_var(gui.interp, Gui::recurse_var, "0");
  press(".btn_scan");
  EXPECT_EQ(table(), std::vector(rows.begin(), rows.begin() + 4));
  EXPECT_EQ(gui.results.size(), 4u);
  EXPECT_EQ(status(), "Scanned 3 file(s) | 3 fixable | 1 review | 0 error(s)");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(GuiTest, OnlyInvalidShowsLiteralsPythonWarnsAboutAndRefiltersWithoutReading) {
  // The checkbox sits in row 3, beside the Fix button.
  EXPECT_EQ(call({"grid", "info", ".only_invalid"}),
            "-in . -column 1 -row 3 -columnspan 1 -rowspan 1 -ipadx 0 -ipady 0 -padx 4 -pady 0 "
            "-sticky w");
  EXPECT_EQ(call({".only_invalid", "cget", "-text"}), "Only literals Python warns about");
  EXPECT_EQ(call({".only_invalid", "cget", "-background"}), "#202020");
  EXPECT_EQ(call({".only_invalid", "cget", "-foreground"}), "#e0e0e0");
  EXPECT_EQ(call({".only_invalid", "cget", "-selectcolor"}), "#2b2b2b");
  EXPECT_EQ(get_tcl_var(gui.interp, Gui::only_invalid_var), "0");

  // a.py: a literal with only valid escapes (Python is silent) and a fixable one; b.py: a
  // bytes literal that warns; broken.py cannot be read.
  write_bytes(dir / "a.py", "x = \"\"\"\\n\"\"\"\ny = \"\"\"\\d\"\"\"\n");
  write_bytes(dir / "b.py", ONLY_REVIEW);
  fs::create_symlink(dir / "missing", dir / "broken.py");
  set_folder(dir.string());
  // The checkbox is turned on before the scan, so the filter applies as soon as the rows are first
  // shown.
  press(".only_invalid");
  press(".btn_scan");
  const auto all = expected_rows(
      {{"a.py", dir / "a.py"}, {"b.py", dir / "b.py"}, {"broken.py", dir / "broken.py"}});
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(table(), (std::vector<std::vector<std::string>>{all[1], all[2], all[3]}));
  ASSERT_EQ(gui.results.size(), 3u);
  EXPECT_EQ(gui.results[0].file, dir / "a.py");
  EXPECT_EQ(gui.results[0].line, 2u);
  // The counts cover the whole scan, not only the rows shown: "2 review" includes the hidden a.py
  // line-1 row together with b.py.
  EXPECT_EQ(status(), "Scanned 3 file(s) | 1 fixable | 2 review | 1 error(s)");
  EXPECT_EQ(fix_state(), "normal");

  // Toggling shows the last scan again, filtered or not, without reading the files.
  fs::remove(dir / "a.py");
  press(".only_invalid");
  EXPECT_EQ(table(), all);
  // `gui.results` follows what the table shows: four rows unfiltered, three filtered.
  EXPECT_EQ(gui.results.size(), 4u);
  press(".only_invalid");
  EXPECT_EQ(table().size(), 3u);
  EXPECT_EQ(status(), "Scanned 3 file(s) | 1 fixable | 2 review | 1 error(s)");
  EXPECT_TRUE(boxes.empty());
}

// "All string literals" is off at start; the next Scan judges every literal, and Fix and the
// row window go by the scan the table shows.
TEST_F(GuiTest, AllStringLiteralsTakesSingleQuotedLiteralsFromTheNextScan) {
  EXPECT_EQ(call({".all_strings", "cget", "-text"}), "All string literals");
  EXPECT_EQ(get_tcl_var(gui.interp, Gui::all_strings_var), "0");
  write_bytes(dir / "a.py", "x = '\\d'\ny = \"\"\"\\d\"\"\"\n");
  set_folder(dir.string());
  press(".btn_scan");
  ASSERT_EQ(gui.results.size(), 1u);
  EXPECT_EQ(gui.results[0].line, 2u);

  press(".all_strings");
  // Changing the checkbox leaves the current results alone until the next Scan.
  EXPECT_EQ(gui.results.size(), 1u);  // only the next scan uses it
  press(".btn_scan");
  ASSERT_EQ(gui.results.size(), 2u);
  EXPECT_EQ(gui.results[0].line, 1u);
  EXPECT_EQ(gui.results[0].col, 4u);
  EXPECT_EQ(status(), "Scanned 1 file(s) | 2 fixable | 0 review | 0 error(s)");

  call({Gui::tree, "focus", "r0"});
  call({"::ostrivane::open_row"});
  // The window shows the source line of the literal, without its newline ("end-1c" leaves out the
  // text widget's final newline).
  EXPECT_EQ(call({".literal.source.text", "get", "1.0", "end-1c"}), "x = '\\d'");
  call({"destroy", ".literal"});

  // The checkbox is turned off again before Fix. Both literals are still repaired, because Fix
  // works on the scan the table shows and does not rescan with the new setting.
  press(".all_strings");  // the Fix repairs what the table shows
  press(".btn_fix");
  EXPECT_EQ(read_bytes(dir / "a.py"), "x = r'\\d'\ny = r\"\"\"\\d\"\"\"\n");
}

TEST_F(GuiTest, ScanOfAFolderWithoutFixableLiteralsDisablesFix) {
  write_bytes(dir / "full" / "a.py", TWO_FIXABLE);
  set_folder((dir / "full").string());
  press(".btn_scan");
  // The first scan enables Fix, so the checks that follow show that later scans turn it off again.
  ASSERT_EQ(fix_state(), "normal");

  fs::create_directory(dir / "empty");
  set_folder((dir / "empty").string());
  press(".btn_scan");
  // An empty folder scans zero files and leaves the table empty.
  EXPECT_TRUE(table().empty());
  EXPECT_TRUE(gui.results.empty());
  EXPECT_EQ(status(), "Scanned 0 file(s) | 0 fixable | 0 review | 0 error(s)");
  EXPECT_EQ(fix_state(), "disabled");

  write_bytes(dir / "review" / "b.py", ONLY_REVIEW);
  set_folder((dir / "review").string());
  press(".btn_scan");
  EXPECT_EQ(table().size(), 1u);
  EXPECT_EQ(status(), "Scanned 1 file(s) | 0 fixable | 1 review | 0 error(s)");
  // A table holding only a review row still leaves Fix disabled: only fixable rows enable it.
  EXPECT_EQ(fix_state(), "disabled");
}

// File access of this thread as the user "nobody" while it lives, when this process is root;
// the window's scan runs on this thread, so it meets the permissions a user would.
class AsNobody {
 public:
  // Only the filesystem uid and gid change, and only when running as root. For any other user
  // nothing changes, and the test runs with that user's own permissions.
  AsNobody() : root_(::geteuid() == 0) {
    if (root_) {
      ::setfsgid(testing::NOBODY);
      ::setfsuid(testing::NOBODY);
    }
  }
  ~AsNobody() {
    if (root_) {
      ::setfsuid(0);
      ::setfsgid(0);
    }
  }
  // Copying is forbidden, so the ids are restored exactly once, by the one object that changed
  // them.
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;

 private:
  bool root_;
};

TEST_F(GuiTest, FoldersThatCannotBeListedAreReadErrorRows) {
  // Others may read and enter the test folder, so "nobody" can reach top/ and list it.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  write_bytes(dir / "top" / "a.py", ONE_FIXABLE);
  write_bytes(dir / "top" / "locked" / "b.py", ONE_FIXABLE);
  fs::permissions(dir / "top",
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  // No permissions at all: "nobody" cannot list locked/, while the fixture, running as root,
  // could.
  fs::permissions(dir / "top" / "locked", fs::perms::none);
  const std::string locked = (dir / "top" / "locked").string();
  // The read-error reason gives the full path of the folder that could not be listed, followed by
  // the system error text.
  const std::string denied = "cannot list " + locked + ": Permission denied";

  set_folder((dir / "top").string());
  set_tcl_var(gui.interp, Gui::recurse_var, "1");
  {
    // The reduced ids last only for the scan and are restored before the table is read.
    AsNobody nobody;
    press(".btn_scan");
  }
  std::vector<std::vector<std::string>> rows = expected_rows({{"a.py", dir / "top" / "a.py"}});
  rows.push_back({"locked", "0", "0", "read-error", denied, "read-error"});
  EXPECT_EQ(table(), rows);
  // One file scanned (a.py). The folder that could not be listed counts as an error but not as a
  // file.
  EXPECT_EQ(status(), "Scanned 1 file(s) | 1 fixable | 0 review | 1 error(s)");
  EXPECT_EQ(fix_state(), "normal");

  // The chosen folder itself, with or without subfolders: its row and a summary counting it,
  // in place of the previous scan's.
  for (const char* recurse : {"1", "0"}) {
    set_folder(locked);
    set_tcl_var(gui.interp, Gui::recurse_var, recurse);
    {
      AsNobody nobody;
      press(".btn_scan");
    }
    EXPECT_EQ(table(), (std::vector<std::vector<std::string>>{
                           {locked, "0", "0", "read-error", denied, "read-error"}}))
        << recurse;
    EXPECT_EQ(gui.results.size(), 1u);
    // No file could be read, so only the error is counted and Fix turns disabled.
    EXPECT_EQ(status(), "Scanned 0 file(s) | 0 fixable | 0 review | 1 error(s)");
    EXPECT_EQ(fix_state(), "disabled");
  }
  // Owner permissions are restored so that the fixture can delete the folder afterwards.
  fs::permissions(dir / "top" / "locked", fs::perms::owner_all);  // so that it can be removed
}

TEST_F(GuiTest, ScanOfNoFolderWarnsAndChangesNothing) {
  make_sample_tree();
  set_folder(dir.string());
  press(".btn_scan");
  const auto rows = table();
  // The results, rows and status of the good scan are kept, to show that no failed Scan below
  // touches them.
  const auto results = gui.results;
  const std::string line = status();
  ASSERT_EQ(rows.size(), 6u);

  // Four kinds of invalid folder text: empty, white space only, a path that does not exist, and a
  // path to a file.
  for (const std::string& text :
       {std::string(), std::string(" \t "), (dir / "missing").string(), (dir / "a.py").string()}) {
    SCOPED_TRACE(text);
    // The record is cleared so that each case must produce exactly one warning box.
    boxes.clear();
    set_folder(text);
    press(".btn_scan");
    EXPECT_EQ(boxes, (std::vector<Box>{{"warning", "Belvarin", "Select a valid folder first."}}));
    EXPECT_EQ(table(), rows);
    EXPECT_EQ(gui.results, results);
    EXPECT_EQ(status(), line);
    EXPECT_EQ(fix_state(), "normal");
  }
}

TEST_F(GuiTest, FixAnsweredNoWritesNothing) {
  make_sample_tree();
  set_folder(dir.string());
  press(".btn_scan");
  const auto rows = table();

  // The recorded question box returns No.
  answer_yes = false;
  press(".btn_fix");
  // Three files are counted (a.py, b.py, pkg/c.py), those with fixable rows. broken.py has only a
  // read error and is left out.
  EXPECT_EQ(boxes, (std::vector<Box>{{"question", "Belvarin",
                                      "Fix 3 file(s)?\n\n.bak backups will be created."}}));
  EXPECT_EQ(read_bytes(dir / "a.py"), TWO_FIXABLE);
  EXPECT_EQ(read_bytes(dir / "b.py"), REVIEW_THEN_FIXABLE);
  EXPECT_EQ(read_bytes(dir / "pkg" / "c.py"), ONE_FIXABLE);
  // Answering No must create no backup, as well as leave the sources unchanged.
  for (const char* backup : {"a.py.bak", "b.py.bak", "pkg/c.py.bak"}) {
    EXPECT_FALSE(fs::exists(dir / backup)) << backup;
  }
  EXPECT_EQ(table(), rows);
}

TEST_F(GuiTest, FixAnsweredYesRepairsBacksUpRescansAndSummarises) {
  make_sample_tree();
  set_folder(dir.string());
  press(".btn_scan");

  press(".btn_fix");
  // Four strings fixed: two in a.py, one in b.py and one in pkg/c.py. The detail text lists the
  // written files as the table shows them.
  EXPECT_EQ(boxes, (std::vector<Box>{
                       {"question", "Belvarin", "Fix 3 file(s)?\n\n.bak backups will be created."},
                       {"info", "Belvarin", "Fixed 4 string(s).\n\nBackups saved as .bak files.",
                        "Files written:\na.py\nb.py\npkg/c.py"}}));
  EXPECT_EQ(read_bytes(dir / "a.py"), "x = r\"\"\"\\d\"\"\"\ny = r\"\"\"\\w+\"\"\"\n");
  // In b.py only the second literal gains the r prefix; the review-status bytes literal is left as
  // it was.
  EXPECT_EQ(read_bytes(dir / "b.py"), "z = b\"\"\"\\d\"\"\"\nw = r\"\"\"\\s\"\"\"\n");
  EXPECT_EQ(read_bytes(dir / "pkg" / "c.py"), "def f():\n    r\"\"\"Matches \\d.\"\"\"\n");
  EXPECT_EQ(read_bytes(dir / "a.py.bak"), TWO_FIXABLE);
  EXPECT_EQ(read_bytes(dir / "b.py.bak"), REVIEW_THEN_FIXABLE);
  EXPECT_EQ(read_bytes(dir / "pkg" / "c.py.bak"), ONE_FIXABLE);

  // The rescan keeps the review row and the unreadable file, and nothing is fixable now.
  EXPECT_EQ(table(), expected_rows({{"b.py", dir / "b.py"}, {"broken.py", dir / "broken.py"}}));
  EXPECT_EQ(status(), "Scanned 5 file(s) | 0 fixable | 1 review | 1 error(s)");
  EXPECT_EQ(fix_state(), "disabled");
}

// The rescan after a Fix is of the folder that was fixed, whatever the field holds now.
TEST_F(GuiTest, FixRescansTheFolderItFixedWhateverTheFieldHolds) {
  write_bytes(dir / "a.py", TWO_FIXABLE);
  // A bytes literal with \d is a review row, so a.py is the only file to fix.
  write_bytes(dir / "b.py", "x = b'''\\d'''\n");
  set_folder(dir.string());
  press(".btn_scan");
  // The field is emptied after the scan; the rescan that follows Fix must still use the scanned
  // folder.
  set_folder("");

  press(".btn_fix");
  EXPECT_EQ(boxes, (std::vector<Box>{
                       {"question", "Belvarin", "Fix 1 file(s)?\n\n.bak backups will be created."},
                       {"info", "Belvarin", "Fixed 2 string(s).\n\nBackups saved as .bak files.",
                        "Files written:\na.py"}}));
  EXPECT_EQ(read_bytes(dir / "a.py"), "x = r\"\"\"\\d\"\"\"\ny = r\"\"\"\\w+\"\"\"\n");
  ASSERT_EQ(gui.results.size(), 1u);  // the folder's one row left: the bytes literal
  EXPECT_EQ(gui.results[0].file, dir / "b.py");
  EXPECT_EQ(status(), "Scanned 2 file(s) | 0 fixable | 1 review | 0 error(s)");
  // Fix does not write the folder back into the field.
  EXPECT_EQ(get_tcl_var(gui.interp, Gui::e1_var), "");
}

TEST_F(GuiTest, FixWithoutFixableRowsSaysSoAndWritesNothing) {
  // Tk ignores `invoke` on a disabled button, so no dialog appears.
  press(".btn_fix");  // disabled: does nothing
  EXPECT_TRUE(boxes.empty());

  // `do_fix` is called directly, getting past the disabled button, to check that with no results
  // it reports that there is nothing to fix.
  do_fix(gui);  // nothing scanned yet
  write_bytes(dir / "b.py", ONLY_REVIEW);
  set_folder(dir.string());
  press(".btn_scan");
  // After a scan that found only a review row, a direct call gives the same notice.
  do_fix(gui);
  const Box none{"info", "Belvarin", "No fixable files found."};
  EXPECT_EQ(boxes, std::vector<Box>({none, none}));
  EXPECT_EQ(read_bytes(dir / "b.py"), ONLY_REVIEW);
  EXPECT_FALSE(fs::exists(dir / "b.py.bak"));
}

TEST_F(GuiTest, FixCountsAFileThatCannotBeWrittenAndRepairsTheOthers) {
  write_bytes(dir / "a.py", TWO_FIXABLE);
  write_bytes(dir / "c.py", ONE_FIXABLE);
  set_folder(dir.string());
  press(".btn_scan");
  // A directory at the backup's path makes writing the backup of c.py fail, with the system's "Is
  // a directory" error.
  fs::create_directory(dir / "c.py.bak");  // the backup of c.py cannot be written

  press(".btn_fix");
  // A failure turns the closing box into a warning. Its detail lists the failures first, then the
  // files that were written.
  EXPECT_EQ(boxes, (std::vector<Box>{
                       {"question", "Belvarin", "Fix 2 file(s)?\n\n.bak backups will be created."},
                       {"warning", "Belvarin", "Fixed 2 string(s).\n\n1 file(s) failed.",
                        "Failed:\ncannot write " + (dir / "c.py.bak").string() +
                            ": Is a directory\n\nFiles written:\na.py"}}));
  EXPECT_EQ(read_bytes(dir / "a.py"), "x = r\"\"\"\\d\"\"\"\ny = r\"\"\"\\w+\"\"\"\n");
  // c.py keeps its original text, because the write of its backup failed.
  EXPECT_EQ(read_bytes(dir / "c.py"), ONE_FIXABLE);
  // The rescan after Fix finds c.py's literal still fixable.
  EXPECT_EQ(status(), "Scanned 2 file(s) | 1 fixable | 0 review | 0 error(s)");
}

TEST_F(GuiTest, HostileNamesAreShownSafelyAndNothingRuns) {
  // The folder name contains Tcl command brackets and a variable reference, like the file names
  // below it.
  const fs::path folder = dir / "[exec touch pwned] $env(HOME)";
  // Each name contains a Tcl-special or shell-special character: $, %, \, ", [ ], ;, #, or an
  // unbalanced brace.
  const std::vector<std::string> names = {"$env(HOME).py", "%W \\ \".py", "[exec touch pwned].py",
                                          "a b;#.py",      "{.py",        "}{.py"};
  for (const std::string& name : names) write_bytes(folder / name, ONE_FIXABLE);
  const fs::path cwd = fs::current_path();
  // The working folder is changed to `dir`, so a `touch pwned` run with a relative path would
  // leave a file in a place the test checks.
  fs::current_path(dir);

  set_folder(folder.string());
  press(".btn_scan");
  std::vector<std::pair<std::string, fs::path>> files;
  // The shown name is the name relative to the chosen folder, passed through display_path.
  for (const std::string& name : names) files.push_back({display_path(name), folder / name});
  EXPECT_EQ(files[1].first, "\"%W \\\\ \\\".py\"");  // quoted as git quotes it
  EXPECT_EQ(table(), expected_rows(files));
  EXPECT_EQ(status(), "Scanned 6 file(s) | 6 fixable | 0 review | 0 error(s)");

  press(".btn_fix");
  for (const std::string& name : names) {
    EXPECT_EQ(read_bytes(folder / name), "def f():\n    r\"\"\"Matches \\d.\"\"\"\n") << name;
  }
  // The working folder is restored before the checks, so that `cwd / "pwned"` names the folder the
  // test started in.
  fs::current_path(cwd);
  EXPECT_FALSE(fs::exists(dir / "pwned"));
  EXPECT_FALSE(fs::exists(folder / "pwned"));
  EXPECT_FALSE(fs::exists(cwd / "pwned"));
}

TEST_F(GuiTest, InvalidUtf8NameIsShownQuotedAndFixedThroughItsRealPath) {
  // The bytes 0xff and 0xfe cannot appear in valid UTF-8, in the folder name or in the file name.
  const fs::path real = dir / "pkg\xff" / "bad\xfe\xff.py";
  write_bytes(real, ONE_FIXABLE);
  set_folder(dir.string());
  press(".btn_scan");

  const std::string shown = display_path(fs::path("pkg\xff") / "bad\xfe\xff.py");
  // The shown name is put in double quotes, with each invalid byte written as a backslash and
  // three octal digits.
  EXPECT_EQ(shown, "\"pkg\\377/bad\\376\\377.py\"");
  EXPECT_EQ(table(), expected_rows({{shown, real}}));
  ASSERT_EQ(gui.results.size(), 1u);
  // The result keeps the real path bytes, so Fix opens the same file that was scanned and not the
  // shown name.
  EXPECT_EQ(gui.results[0].file, real);

  press(".btn_fix");
  EXPECT_EQ(read_bytes(real), "def f():\n    r\"\"\"Matches \\d.\"\"\"\n");
  // The backup's name is the real path's bytes with ".bak" appended.
  EXPECT_EQ(read_bytes(real.string() + ".bak"), ONE_FIXABLE);
}

TEST_F(GuiTest, AFailingHandlerEndsQuietlyAndTheWindowGoesOn) {
  write_bytes(dir / "a.py", TWO_FIXABLE);
  // The warning dialog throws a std::exception, and the folder chooser throws a plain int; the Tcl
  // handlers must stop both.
  gui.dialogs.show_warning = [](const std::string&, const std::string&, const std::string&) {
    throw std::runtime_error("dialog failed");
  };
  gui.dialogs.choose_directory = [](const std::string&,
                                    const std::string&) -> std::optional<std::string> {
    throw 42;  // not even a std::exception
  };
  // An empty folder leads to the warning, which throws; the press must return normally.
  set_folder("");
  EXPECT_NO_THROW(press(".btn_scan"));
  EXPECT_NO_THROW(press(".btn_browse"));
  // Reading the checkbox variable as a boolean fails after Scan has begun, so Scan stops without
  // changing the status line.
  set_tcl_var(gui.interp, Gui::recurse_var, "maybe");  // not a boolean: Scan fails midway
  set_folder(dir.string());
  EXPECT_NO_THROW(press(".btn_scan"));
  EXPECT_EQ(status(), "Select a folder and click Scan.");

  // With a valid setting restored, the same window scans normally, so the earlier failures left it
  // usable.
  set_tcl_var(gui.interp, Gui::recurse_var, "1");
  press(".btn_scan");
  EXPECT_EQ(status(), "Scanned 1 file(s) | 2 fixable | 0 review | 0 error(s)");

  // An error in an event script goes to the quiet background-error handler, not to a dialog
  // that would wait for a click.
  EXPECT_EQ(call({"interp", "bgerror", ""}), "::ostrivane::background_error");
  // `after 0` schedules the failing script, and `update` runs it, sending the error to the
  // background-error handler.
  call({"after", "0", "error boom"});
  call({"update"});
  // No bgerror dialog window may exist, since it would wait for a click.
  EXPECT_EQ(call({"winfo", "exists", ".bgerrorDialog"}), "0");
}

}  // namespace
}  // namespace ostrivane
