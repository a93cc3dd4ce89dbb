// The window as a daily tool, in-process under Xvfb with recording dialogs: progress, sorting,
// the row window, the failures of a Fix, keys, and the palette of widget states.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <tk.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ui/gui.h"
#include "ui/progress.h"
#include "ui/tcl_call.h"
#include "ui/window_test.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::write_bytes;

// A literal over two lines with valid escapes (\n, \t) and an invalid one (\d).
constexpr const char* MIXED = "s = \"\"\"\\n and \\d\n  \\t\"\"\"\n";

// The processes whose parent is this one, zombies included.
int child_processes() {
  int count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    const std::size_t name_end = text.rfind(')');
    if (name_end == std::string::npos) continue;
    std::istringstream fields(text.substr(name_end + 2));
    std::string state;
    long parent = 0;
    fields >> state >> parent;
    if (parent == static_cast<long>(getpid())) ++count;
  }
  return count;
}

class DailyToolTest : public WindowTest {
 protected:
  std::string status() { return get_tcl_var(gui.interp, Gui::status_var); }

  // The table's rows as "FILE:LINE", top to bottom.
  std::vector<std::string> shown() {
    std::vector<std::string> rows;
    for (const std::string& id : list({Gui::tree, "children", ""})) {
      const std::vector<std::string> values = list({Gui::tree, "item", id, "-values"});
      rows.push_back(values[0] + ":" + values[1]);
    }
    return rows;
  }

  // Clicks a heading: runs the command the heading was given.
  void click_heading(const char* column) {
    Tcl_Obj* command = tcl_call(gui.interp, {Gui::tree, "heading", column, "-command"}).get();
    TclObj held(command);
    ASSERT_EQ(Tcl_EvalObjEx(gui.interp, held.get(), TCL_EVAL_GLOBAL), TCL_OK);
  }

  void scan(const fs::path& folder) {
    set_tcl_var(gui.interp, Gui::e1_var, folder.string());
    call({".btn_scan", "invoke"});
  }

  // The rows of make_sample_tree in scan order, as "FILE:LINE".
  void make_sample_tree() {
    write_bytes(dir / "a.py", TWO_FIXABLE);
    write_bytes(dir / "b.py", REVIEW_THEN_FIXABLE);
    fs::create_symlink(dir / "missing", dir / "broken.py");
    write_bytes(dir / "long.py", std::string(8, '\n') + TWO_FIXABLE);  // lines 9 and 10
    write_bytes(dir / "pkg" / "c.py", ONE_FIXABLE);
  }
};

TEST(WithThousands, GroupsDigitsInThrees) {
  const std::pair<std::size_t, const char*> cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {28980, "28,980"}, {1234567, "1,234,567"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(with_thousands(n), text);
}

TEST_F(DailyToolTest, ScanAndFixShowProgressUnderTheBusyCursorAndKeepHandlingEvents) {
  write_bytes(dir / "a.py", TWO_FIXABLE);
  write_bytes(dir / "b.py", ONE_FIXABLE);
  write_bytes(dir / "c.py", "");
  call({"wm", "deiconify", "."});
  call({"update"});
  call({"focus", "-force", ".e1"});
  // Run by the first round of events while the work runs: what a person sees then, and clicks
  // on the other controls and keys, which must do nothing.
  const char* probe =
      "set ::during [list $::status_var [tk busy status .] [dict get [grid info .btn_stop] -row] "
      "[grid info .btn_scan] [grid info .btn_fix] [focus]]; "
      ".btn_scan invoke; .btn_browse invoke; ::ostrivane::do_fix; ::ostrivane::sort_by line";
  call({"after", "0", probe});
  scan(dir);
  EXPECT_EQ(call({"set", "::during"}),
            "{Collecting .py files...} 1 1 {} {-in . -column 2 -row 3 -columnspan 1 -rowspan 1 "
            "-ipadx 0 -ipady 0 -padx 8 -pady 4 -sticky {}} .btn_stop");
  EXPECT_EQ(status(), "Scanned 3 file(s) | 3 fixable | 0 review | 0 error(s)");
  EXPECT_EQ(call({"tk", "busy", "status", "."}), "0");
  EXPECT_EQ(call({"grid", "info", ".btn_stop"}), "");
  EXPECT_EQ(
      call({"dict", "get", TclObj(tcl_call(gui.interp, {"grid", "info", ".btn_scan"})), "-row"}),
      "1");
  EXPECT_TRUE(boxes.empty());         // neither Browse nor Fix reacted
  EXPECT_EQ(call({"focus"}), ".e1");  // the focus is back where it was
  EXPECT_EQ(gui.sort.column, "");

  call({"after", "0", probe});
  call({".btn_fix", "invoke"});
  EXPECT_EQ(call({"lrange", TclObj(tcl_call(gui.interp, {"set", "::during"})), 0, 3}),
            "{Fixing 0 of 2 files...} 1 3 {-in . -column 2 -row 1 -columnspan 1 -rowspan 1 "
            "-ipadx 0 -ipady 0 -padx 8 -pady 4 -sticky {}}");
  EXPECT_EQ(status(), "Scanned 3 file(s) | 0 fixable | 0 review | 0 error(s)");
  ASSERT_EQ(boxes.size(), 2u);  // the question and the summary: Browse did not open
  EXPECT_EQ(boxes[1].text, "Fixed 3 string(s).\n\nBackups saved as .bak files.");
  EXPECT_EQ(call({"grid", "info", ".btn_stop"}), "");
}

// A folder of many files, each with one fixable literal: long enough to stop part way.
void write_many(const fs::path& folder, int count) {
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.py", i);
    write_bytes(folder / name, ONE_FIXABLE);
  }
}

// Runs script once, the first time the status line says "VERB k of ..." with k at least 1.
void once_under_way(Tcl_Interp* interp, const char* verb, const char* script) {
  set_tcl_var(interp, "::when_under_way", script);
  set_tcl_var(interp, "::under_way_verb", verb);
  tcl_call(interp, {"trace", "add", "variable", Gui::status_var, "write",
                    "apply {args { if {![info exists ::done_under_way] && "
                    "[regexp \"^$::under_way_verb \\[1-9\\]\" $::status_var]} { "
                    "set ::done_under_way 1; set ::at_the_time [list [winfo width .table] "
                    "$::status_var]; uplevel #0 $::when_under_way } }}"});
}

TEST_F(DailyToolTest, StopEndsAScanBetweenFilesAndShowsWhatItFound) {
  write_many(dir, 3000);
  gui.progress_interval = std::chrono::milliseconds(0);
  // While the scan runs the window is resized; its layout follows at once.
  call({"wm", "geometry", ".", "940x540"});
  call({"update"});
  const std::string width_before = call({"winfo", "width", ".table"});
  once_under_way(gui.interp, "Scanning",
                 "wm geometry . 1240x540; after 40 {set ::width_during [winfo width .table]; "
                 ".btn_stop invoke}");
  scan(dir);
  EXPECT_NE(call({"set", "::width_during"}), width_before);
  std::smatch found;
  const std::string text = status();
  ASSERT_TRUE(std::regex_search(text, found, std::regex("^Stopped after ([0-9,]+) of 3,000")))
      << text;
  const std::size_t done = std::stoul(std::regex_replace(found[1].str(), std::regex(","), ""));
  EXPECT_GT(done, 0u);
  EXPECT_LT(done, 3000u);
  EXPECT_EQ(status(), "Stopped after " + with_thousands(done) + " of 3,000 file(s) | " +
                          std::to_string(done) + " fixable | 0 review | 0 error(s)");
  // Every file scanned before the stop, in order, and nothing of the others.
  ASSERT_EQ(gui.results.size(), done);
  EXPECT_EQ(gui.results.back().file,
            dir / ("f" + std::string(4 - std::to_string(done - 1).size(), '0') +
                   std::to_string(done - 1) + ".py"));
  EXPECT_EQ(list({Gui::tree, "children", ""}).size(), done);
  EXPECT_EQ(call({".btn_fix", "cget", "-state"}), "normal");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DailyToolTest, EscapeEndsAFixBetweenFilesAndTheSummaryListsWhatItWrote) {
  write_many(dir, 200);
  scan(dir);
  gui.progress_interval = std::chrono::milliseconds(0);
  call({"wm", "deiconify", "."});
  call({"update"});
  once_under_way(gui.interp, "Fixing", "focus -force .btn_stop; event generate .btn_stop <Escape>");
  call({".btn_fix", "invoke"});
  ASSERT_EQ(boxes.size(), 2u);
  std::size_t done = 0;
  ASSERT_EQ(std::sscanf(boxes[1].text.c_str(), "Stopped after %zu of 200 file(s)", &done), 1)
      << boxes[1].text;
  EXPECT_EQ(boxes[1].text, "Stopped after " + std::to_string(done) + " of 200 file(s); the other " +
                               std::to_string(200 - done) + " file(s) were not touched.\n\nFixed " +
                               std::to_string(done) +
                               " string(s).\n\nBackups saved as .bak files.");
  EXPECT_EQ(boxes[1].detail.rfind("Files written:\nf0000.py\n", 0), 0u) << boxes[1].detail;
  std::size_t written = 0;
  for (int i = 0; i < 200; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.py", i);
    const bool repaired = read_bytes(dir / name) != ONE_FIXABLE;
    EXPECT_EQ(repaired, fs::exists(dir / (std::string(name) + ".bak"))) << name;
    EXPECT_EQ(repaired, static_cast<std::size_t>(i) < done) << name;
    written += repaired;
  }
  EXPECT_EQ(written, done);
  EXPECT_GT(done, 0u);
  EXPECT_LT(done, 200u);
  // The rescan shows what is left to fix.
  EXPECT_EQ(status(), "Scanned 200 file(s) | " + std::to_string(200 - done) +
                          " fixable | 0 review | 0 error(s)");
}

TEST_F(DailyToolTest, ClosingTheWindowDuringAScanStopsItAndTheWindowGoes) {
  write_many(dir, 3000);
  gui.progress_interval = std::chrono::milliseconds(0);
  once_under_way(gui.interp, "Scanning", "::ostrivane::close_window");
  const auto start = std::chrono::steady_clock::now();
  scan(dir);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(Tk_GetNumMainWindows(), 0);  // the event loop ends: the program ends
  EXPECT_TRUE(boxes.empty());
  RecordProperty(
      "scan_until_closed_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

TEST_F(DailyToolTest, ProgressThatDoesNotFinishGivesTheStatusLineBack) {
  set_tcl_var(gui.interp, Gui::status_var, "before");
  {
    ProgressLine progress(gui);
    progress.show_now("Collecting .py files...");
    EXPECT_EQ(get_tcl_var(gui.interp, Gui::status_var), "Collecting .py files...");
  }
  EXPECT_EQ(get_tcl_var(gui.interp, Gui::status_var), "before");
  {
    ProgressLine progress(gui);
    progress.show_now("Scanning 1 of 2 files...");
    set_tcl_var(gui.interp, Gui::status_var, "done");
    progress.finish();
  }
  EXPECT_EQ(get_tcl_var(gui.interp, Gui::status_var), "done");
}

TEST_F(DailyToolTest, HeadingsSortTheTableAndResultsKeepTheScanOrder) {
  make_sample_tree();
  scan(dir);
  const std::vector<std::string> scan_order = {"a.py:1",     "a.py:2",      "b.py:1",
                                               "b.py:2",     "broken.py:0", "long.py:9",
                                               "long.py:10", "pkg/c.py:2"};
  ASSERT_EQ(shown(), scan_order);
  const auto results = gui.results;

  struct Case {
    const char* column;  // clicked once more
    std::vector<std::string> order;
    const char* arrow;
  };
  const Case cases[] = {
      // Status: fixable, review, read-error; ties in scan order.
      {"status",
       {"a.py:1", "a.py:2", "b.py:2", "long.py:9", "long.py:10", "pkg/c.py:2", "b.py:1",
        "broken.py:0"},
       "ostrivane_sort_ascending"},
      {"status",
       {"broken.py:0", "b.py:1", "a.py:1", "a.py:2", "b.py:2", "long.py:9", "long.py:10",
        "pkg/c.py:2"},
       "ostrivane_sort_descending"},
      // Lines as numbers: 9 before 10.
      {"line",
       {"broken.py:0", "a.py:1", "b.py:1", "a.py:2", "b.py:2", "pkg/c.py:2", "long.py:9",
        "long.py:10"},
       "ostrivane_sort_ascending"},
      {"line",
       {"long.py:10", "long.py:9", "a.py:2", "b.py:2", "pkg/c.py:2", "a.py:1", "b.py:1",
        "broken.py:0"},
       "ostrivane_sort_descending"},
      {"col",
       {"broken.py:0", "a.py:1", "a.py:2", "b.py:2", "long.py:9", "long.py:10", "pkg/c.py:2",
        "b.py:1"},
       "ostrivane_sort_ascending"},
      {"file", scan_order, "ostrivane_sort_ascending"},
      {"file",
       {"pkg/c.py:2", "long.py:9", "long.py:10", "broken.py:0", "b.py:1", "b.py:2", "a.py:1",
        "a.py:2"},
       "ostrivane_sort_descending"},
      // "Bytes string..." < "Only invalid..." < "cannot read..." (code points).
      {"reason",
       {"b.py:1", "a.py:1", "a.py:2", "b.py:2", "long.py:9", "long.py:10", "pkg/c.py:2",
        "broken.py:0"},
       "ostrivane_sort_ascending"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " " + c.arrow);
    click_heading(c.column);
    EXPECT_EQ(shown(), c.order);
    for (const char* column : {"file", "line", "col", "status", "reason"}) {
      EXPECT_EQ(call({Gui::tree, "heading", column, "-image"}),
                std::string(column) == c.column ? c.arrow : "")
          << column;
    }
    EXPECT_EQ(gui.results, results);
  }
  // The heading texts stay as they were.
  EXPECT_EQ(call({Gui::tree, "heading", "status", "-text"}), "Status");

  // The order stays for the next scan until another heading is clicked.
  click_heading("status");
  scan(dir);
  EXPECT_EQ(shown()[0], "a.py:1");
  EXPECT_EQ(shown()[7], "broken.py:0");
  EXPECT_EQ(call({Gui::tree, "heading", "status", "-image"}), "ostrivane_sort_ascending");
  EXPECT_EQ(gui.results, results);
}

// Keys: after a scan the first row is the focus row; F5 scans again, Ctrl+L goes to the folder
// field, Shift+F10 and the Menu key open the focus row's menu below it.
TEST_F(DailyToolTest, KeysReachTheTableAndItsMenu) {
  call({"wm", "deiconify", "."});
  call({"update"});
  write_bytes(dir / "a.py", TWO_FIXABLE);
  scan(dir);
  const std::string first = call({Gui::tree, "focus"});
  EXPECT_EQ(first, call({Gui::tree, "children", ""}).substr(0, first.size()));
  EXPECT_FALSE(first.empty());

  write_bytes(dir / "b.py", ONE_FIXABLE);
  call({"focus", "-force", Gui::tree});
  call({"update"});
  call({"event", "generate", Gui::tree, "<F5>"});
  EXPECT_EQ(gui.results.size(), 3u);  // the new file's row came with the scan

  call({"focus", "-force", Gui::tree});
  call({"update"});
  call({"event", "generate", Gui::tree, "<Control-l>"});
  call({"update"});
  EXPECT_EQ(call({"focus"}), ".e1");

  for (const char* key : {"<Shift-F10>", "<Menu>"}) {
    call({"focus", "-force", Gui::tree});
    call({"update"});
    call({"event", "generate", Gui::tree, key});
    call({"update"});
    EXPECT_EQ(call({"winfo", "ismapped", ".row_menu"}), "1") << key;
    call({".row_menu", "unpost"});
    call({"update"});
  }

  // Return opens the chosen row's window; Escape closes it.
  call({"focus", "-force", Gui::tree});
  call({"update"});
  call({"event", "generate", Gui::tree, "<Return>"});
  call({"update"});
  ASSERT_EQ(call({"winfo", "exists", ".literal"}), "1");
  call({"focus", "-force", ".literal.buttons.close"});
  call({"update"});
  call({"event", "generate", ".literal.buttons.close", "<Escape>"});
  call({"update"});
  EXPECT_EQ(call({"winfo", "exists", ".literal"}), "0");
}

TEST_F(DailyToolTest, TabFollowsTheLayoutReturnPressesButtonsAndTheTableShowsItsFocus) {
  call({"wm", "deiconify", "."});
  call({"update"});
  write_bytes(dir / "a.py", TWO_FIXABLE);
  scan(dir);  // Fix is enabled now
  call({"focus", "-force", ".e1"});
  call({"update"});
  std::vector<std::string> order;
  for (int i = 0; i < 8; ++i) {
    call({"event", "generate", call({"focus"}), "<Tab>"});
    call({"update"});
    order.push_back(call({"focus"}));
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{".btn_browse", ".recurse", ".all_strings", ".btn_scan",
                                      Gui::tree.data(), ".only_invalid", ".btn_fix", ".e1"}));

  // The table's frame shows the ring while the table has the focus.
  call({"focus", "-force", Gui::tree});
  call({"update"});
  EXPECT_EQ(call({".table", "cget", "-highlightbackground"}), "#6f9fd8");
  call({"focus", "-force", ".e1"});
  call({"update"});
  EXPECT_EQ(call({".table", "cget", "-highlightbackground"}), "#202020");

  // Return on a focused button presses it, and on a check box ticks it.
  next_folder = std::nullopt;
  call({"focus", "-force", ".btn_browse"});
  call({"update"});
  call({"event", "generate", ".btn_browse", "<Return>"});
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.back().kind, "choose");
  call({"focus", "-force", ".recurse"});
  call({"update"});
  call({"event", "generate", ".recurse", "<Return>"});
  EXPECT_EQ(get_tcl_var(gui.interp, Gui::recurse_var), "0");
}

TEST_F(DailyToolTest, RowWindowOfAFixableRowMarksItsEscapesAndShowsTheRepair) {
  write_bytes(dir / "a.py", TWO_FIXABLE);
  scan(dir);
  call({Gui::tree, "focus", "r1"});
  call({"event", "generate", Gui::tree, "<<Copy>>"});  // Ctrl+C
  const std::string file = (dir / "a.py").string();
  EXPECT_EQ(call({"clipboard", "get"}), file + ":2:5");  // the column from 1, as editors read it

  call({"::ostrivane::open_row"});  // as Return does
  EXPECT_EQ(call({"wm", "title", ".literal"}), "a.py, line 2");
  EXPECT_EQ(call({".literal.file", "cget", "-text"}), file);
  EXPECT_EQ(call({".literal.place", "cget", "-text"}), "Line 2, column 4");
  EXPECT_EQ(call({".literal.status", "cget", "-text"}), "fixable");
  EXPECT_EQ(call({".literal.status", "cget", "-foreground"}), "#7CFC00");
  EXPECT_EQ(call({".literal.reason", "cget", "-text"}),
            "Only invalid/unrecognized escapes found; r prefix can be added.");
  EXPECT_EQ(call({".literal.source.text", "get", "1.0", "end-1c"}), "y = \"\"\"\\w+\"\"\"");
  EXPECT_EQ(call({".literal.source.text", "tag", "ranges", "invalid"}), "1.7 1.9");
  EXPECT_EQ(call({".literal.source.text", "tag", "ranges", "valid"}), "");
  EXPECT_EQ(call({".literal.source.text", "tag", "cget", "invalid", "-foreground"}), "#7CFC00");
  EXPECT_EQ(call({".literal.source.text", "tag", "cget", "valid", "-foreground"}), "#FFA500");
  EXPECT_EQ(call({".literal.repaired.text", "get", "1.0", "end-1c"}), "y = r\"\"\"\\w+\"\"\"");
  EXPECT_EQ(call({".literal.repaired.text", "tag", "ranges", "repair"}), "1.4 1.5");
  EXPECT_EQ(call({"winfo", "exists", ".literal.note"}), "0");

  call({"clipboard", "clear"});
  call({".literal.buttons.copy", "invoke"});
  EXPECT_EQ(call({"clipboard", "get"}), file + ":2:5");
  call({".literal.buttons.close", "invoke"});
  EXPECT_EQ(call({"winfo", "exists", ".literal"}), "0");

  // A new scan closes the window: its buttons would point at rows that are gone.
  call({"::ostrivane::open_row"});
  EXPECT_EQ(call({"winfo", "exists", ".literal"}), "1");
  scan(dir);
  EXPECT_EQ(call({"winfo", "exists", ".literal"}), "0");
}

TEST_F(DailyToolTest, RowWindowOfAReviewRowMarksValidAndInvalidEscapesByPosition) {
  write_bytes(dir / "m.py", MIXED);
  // The tokenizer rejects it; the line it fails on is found by bytes, past characters of two.
  write_bytes(dir / "n.py", "s = '\xC3\xA9\xC3\xA9\xC3\xA9'\nt = 1\nx = 'open\n");
  fs::create_symlink(dir / "missing", dir / "o.py");
  scan(dir);
  ASSERT_EQ(gui.results.size(), 3u);

  call({Gui::tree, "focus", "r0"});
  call({"::ostrivane::open_row"});
  EXPECT_EQ(call({".literal.status", "cget", "-foreground"}), "#FFA500");
  EXPECT_EQ(call({".literal.source.text", "get", "1.0", "end-1c"}),
            "s = \"\"\"\\n and \\d\n  \\t\"\"\"");
  EXPECT_EQ(call({".literal.source.text", "tag", "ranges", "valid"}), "1.7 1.9 2.2 2.4");
  EXPECT_EQ(call({".literal.source.text", "tag", "ranges", "invalid"}), "1.14 1.16");
  EXPECT_EQ(call({"winfo", "exists", ".literal.repaired"}), "0");

  // The tokenizer's failure: its line, no marks, no note; an unreadable file: only the reason.
  call({Gui::tree, "focus", "r1"});
  call({"::ostrivane::open_row"});
  EXPECT_EQ(call({".literal.source.text", "get", "1.0", "end-1c"}), "x = 'open");
  EXPECT_EQ(call({"winfo", "exists", ".literal.note"}), "0");
  call({Gui::tree, "focus", "r2"});
  call({"::ostrivane::open_row"});
  EXPECT_EQ(call({"winfo", "exists", ".literal.source"}), "0");
  EXPECT_EQ(call({".literal.reason", "cget", "-text"}), gui.results[2].reason);

  // The file changed since the scan: the window says so.
  write_bytes(dir / "m.py", "\n" + std::string(MIXED));
  call({Gui::tree, "focus", "r0"});
  call({"::ostrivane::open_row"});
  EXPECT_EQ(call({".literal.note", "cget", "-text"}),
            "No triple-quoted literal starts here now: the file has changed since the scan.");
}

TEST_F(DailyToolTest, RowWindowMarksInvalidExactlyTheEscapesPythonReports) {
  struct Case {
    const char* source;  // one line
    const char* valid;   // tag ranges
    const char* invalid;
    bool escapable;  // the window offers Escape Invalid
  };
  const std::vector<Case> cases = {
      // Bytes: \N is no escape there; \n is.
      {"s = b\"\"\"\\N{DIGIT ONE}\\d\\n\"\"\"", "1.23 1.25", "1.8 1.10 1.21 1.23", true},
      // An octal escape above \377 warns; the repair leaves such a literal alone.
      {"s = \"\"\"\\777 \\t\"\"\"", "1.12 1.14", "1.7 1.11", false},
      // A malformed \x is an error; a backslash before a non-ASCII letter stands for itself.
      {"s = \"\"\"\\xZZ \\\u00e9\"\"\"", "1.12 1.14", "1.7 1.11", false},
      // An f-string's sections are read one by one: no escape forms across {x}.
      {"s = f\"\"\"a\\{x}\\d\"\"\"", "", "1.9 1.10 1.13 1.15", false},
      // Bytes with a non-ASCII letter: Python rejects that, not the escape.
      {"s = b\"\"\"\u00e9\\d\"\"\"", "1.9 1.11", "", false},
      // A "review" literal with \n valid and \d invalid.
      {"s = \"\"\"\\n\\d\"\"\"", "1.7 1.9", "1.9 1.11", true},
      // The text of an = field is printed decoded: its \t counts, and makes the literal review.
      {"s = f\"\"\"{len(\"\\t\")=}\\d\"\"\"", "1.14 1.16", "1.20 1.22", true},
      // A format spec is decoded even under r: review, and its escape can be doubled.
      {"s = f\"\"\"{x:%Y\\-%m}\"\"\"", "", "1.13 1.15", true},
      // A literal inside a self-documenting field: review, never repaired.
      {"s = f\"{'''\\d'''=}\"", "", "1.10 1.12", false},
      // A template string: fixable, as tr.
      {"s = t\"\"\"\\d\"\"\"", "", "1.8 1.10", false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    write_bytes(dir / ("c" + std::to_string(i) + ".py"), std::string(cases[i].source) + "\n");
  }
  scan(dir);
  ASSERT_EQ(gui.results.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].source);
    ASSERT_EQ(gui.results[i].file.filename(), "c" + std::to_string(i) + ".py");
    call({Gui::tree, "focus", "r" + std::to_string(i)});
    call({"::ostrivane::open_row"});
    EXPECT_EQ(call({".literal.source.text", "get", "1.0", "end-1c"}), cases[i].source);
    EXPECT_EQ(call({".literal.source.text", "tag", "ranges", "valid"}), cases[i].valid);
    EXPECT_EQ(call({".literal.source.text", "tag", "ranges", "invalid"}), cases[i].invalid);
    EXPECT_EQ(call({"winfo", "exists", ".literal.buttons.escape"}), cases[i].escapable ? "1" : "0");
    // The window judges the literal as the scan did: the file has not changed.
    EXPECT_EQ(call({"winfo", "exists", ".literal.note"}), "0");
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DailyToolTest, EscapeInvalidRepairsOnlyTheRowsLiteralAfterAQuestionThatNamesIt) {
  // m.py: the literal of MIXED, then a bytes literal that warns too.
  const std::string two_literals = std::string(MIXED) + "t = b'''\\q\\d\\q'''\n";
  write_bytes(dir / "m.py", two_literals);
  write_bytes(dir / "p.py", MIXED);
  fs::create_directory(dir / "p.py.bak");  // the backup cannot be written
  write_bytes(dir / "q.py", TWO_FIXABLE);
  scan(dir);
  ASSERT_EQ(gui.results.size(), 5u);  // m.py:1, m.py:3, p.py:1, q.py:1, q.py:2
  auto question = [](const std::string& literal, const std::string& escapes) {
    return "Escape the invalid escapes of the literal at " + literal + "?\n\n" + escapes +
           " get a second backslash, so the literal keeps its value. The rest of the file "
           "stays as it is.\n\nA .bak backup will be created.";
  };

  call({Gui::tree, "focus", "r3"});  // a "fixable" row: no such button
  call({"::ostrivane::open_row"});
  EXPECT_EQ(call({"winfo", "exists", ".literal.buttons.escape"}), "0");

  call({Gui::tree, "focus", "r2"});
  call({"::ostrivane::open_row"});
  call({".literal.buttons.escape", "invoke"});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0],
            (Box{"question", "Belvarin", question("p.py, line 1", "1 invalid escape(s) (\\d)")}));
  EXPECT_EQ(boxes[1].kind, "warning");
  EXPECT_EQ(boxes[1].text, "Fixed 0 string(s).\nEscaped 0 string(s).\n\n1 file(s) failed.");
  EXPECT_EQ(boxes[1].detail.rfind("Failed:\ncannot write " + (dir / "p.py.bak").string() + ": ", 0),
            0u);
  EXPECT_EQ(read_bytes(dir / "p.py"), MIXED);

  boxes.clear();
  call({Gui::tree, "focus", "r1"});
  call({"::ostrivane::open_row"});
  EXPECT_EQ(call({".literal.buttons.escape", "cget", "-text"}), "Escape Invalid");
  call({".literal.buttons.escape", "invoke"});
  EXPECT_EQ(boxes,
            (std::vector<Box>{
                {"question", "Belvarin", question("m.py, line 3", "3 invalid escape(s) (\\q \\d)")},
                {"info", "Belvarin",
                 "Fixed 0 string(s).\nEscaped 1 string(s).\n\nBackups saved as .bak files.",
                 "Files written:\nm.py"}}));
  // The other literal of m.py and the other files stay as they were.
  EXPECT_EQ(read_bytes(dir / "m.py"), std::string(MIXED) + "t = b'''\\\\q\\\\d\\\\q'''\n");
  EXPECT_EQ(read_bytes(dir / "m.py.bak"), two_literals);
  EXPECT_EQ(read_bytes(dir / "q.py"), TWO_FIXABLE);
  EXPECT_EQ(call({"winfo", "exists", ".literal"}), "0");  // the rescan replaced the rows
  ASSERT_EQ(gui.results.size(), 5u);
  call({Gui::tree, "focus", "r1"});
  call({"::ostrivane::open_row"});
  EXPECT_EQ(call({"winfo", "exists", ".literal.buttons.escape"}), "0");
  call({Gui::tree, "focus", "r0"});
  call({"::ostrivane::open_row"});
  EXPECT_EQ(call({"winfo", "exists", ".literal.buttons.escape"}), "1");
}

TEST_F(DailyToolTest, UndoFixPutsBackTheFilesTheFixWroteAndNamesOneChangedSince) {
  write_bytes(dir / "a.py", TWO_FIXABLE);
  write_bytes(dir / "b.py", ONE_FIXABLE);
  write_bytes(dir / "c.py", ONE_FIXABLE);
  write_bytes(dir / "d.py", "x = 1\n");
  scan(dir);
  EXPECT_EQ(call({Gui::btn_undo, "cget", "-state"}), "disabled");
  call({".btn_fix", "invoke"});
  EXPECT_EQ(call({Gui::btn_undo, "cget", "-state"}), "normal");
  const std::string edited = "def f():\n    r\"\"\"Matches \\d, edited.\"\"\"\n";
  write_bytes(dir / "c.py", edited);

  boxes.clear();
  call({Gui::btn_undo, "invoke"});
  EXPECT_EQ(boxes,
            (std::vector<Box>{
                {"question", "Belvarin",
                 "Undo the last Fix?\n\n3 file(s) get back their text from their .bak backups. A "
                 "file changed since the Fix is left alone."},
                {"warning", "Belvarin", "Put back 2 file(s).\n\n1 file(s) were left alone.",
                 "Left alone:\ncannot undo " + (dir / "c.py").string() +
                     ": it has changed since it was fixed\n\nFiles put back:\na.py\nb.py"}}));
  EXPECT_EQ(read_bytes(dir / "a.py"), TWO_FIXABLE);
  EXPECT_EQ(read_bytes(dir / "b.py"), ONE_FIXABLE);
  EXPECT_EQ(read_bytes(dir / "c.py"), edited);
  EXPECT_EQ(get_tcl_var(gui.interp, Gui::status_var),
            "Scanned 4 file(s) | 3 fixable | 0 review | 0 error(s)");
  EXPECT_EQ(call({Gui::btn_undo, "cget", "-state"}), "disabled");

  // Answering no puts nothing back.
  call({".btn_fix", "invoke"});
  answer_yes = false;
  boxes.clear();
  call({Gui::btn_undo, "invoke"});
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(read_bytes(dir / "b.py"), "def f():\n    r\"\"\"Matches \\d.\"\"\"\n");
}

TEST_F(DailyToolTest, TheStatusLineNamesTheFolderAndCountsWhatIsShownAndAnEmptyTableSaysWhy) {
  auto scope = [this] { return get_tcl_var(gui.interp, "::scope_var"); };
  auto note = [this] {
    if (call({"place", "info", ".table.empty"}).empty()) return std::string("(none)");
    return call({".table.empty", "cget", "-text"});
  };
  EXPECT_EQ(scope(), "");
  EXPECT_EQ(note(), "(none)");

  const fs::path empty = dir / "empty";
  fs::create_directory(empty);
  scan(empty);
  EXPECT_EQ(scope(), "in " + empty.string());
  EXPECT_EQ(note(), "No .py files in this folder or its subfolders.");
  set_tcl_var(gui.interp, Gui::recurse_var, "0");
  scan(empty);
  EXPECT_EQ(note(),
            "No .py files in this folder.\nTick \"Include subfolders\" to look in its subfolders "
            "too.");
  set_tcl_var(gui.interp, Gui::recurse_var, "1");

  const fs::path clean = dir / "clean";
  write_bytes(clean / "a.py", "x = '''plain'''\n");
  write_bytes(clean / "b.py", "y = 1\n");
  scan(clean);
  EXPECT_EQ(note(), "No triple-quoted literal in these 2 file(s) needs attention.");

  // One row that does not warn: the filter hides it, and both lines say so.
  const fs::path quiet = dir / "quiet";
  write_bytes(quiet / "a.py", "x = '''\\n'''\n");
  write_bytes(quiet / "b.py", "y = 1\n");
  scan(quiet);
  EXPECT_EQ(scope(), "in " + quiet.string());
  EXPECT_EQ(note(), "(none)");
  call({".only_invalid", "invoke"});  // ticks the box
  EXPECT_EQ(status(), "Scanned 2 file(s) | 0 fixable | 1 review | 0 error(s)");
  EXPECT_EQ(scope(), "0 of 1 shown | in " + quiet.string());
  EXPECT_EQ(note(),
            "None of the 1 row(s) is a literal Python warns about.\nUntick \"Only literals "
            "Python warns about\" to see them all.");

  // A long folder keeps its end.
  const fs::path deep = dir / std::string(80, 'd');
  write_bytes(deep / "a.py", TWO_FIXABLE);
  set_tcl_var(gui.interp, Gui::only_invalid_var, "0");
  scan(deep);
  EXPECT_EQ(scope(), "in \u2026" + deep.string().substr(deep.string().size() - 59));
  EXPECT_EQ(note(), "(none)");
}

TEST_F(DailyToolTest, ReasonsAreCutWithAnEllipsisToTheirColumnAndShownWholeForTheChosenRow) {
  write_bytes(dir / "a.py", TWO_FIXABLE);
  scan(dir);
  const std::string reason = gui.results.at(0).reason;
  call({"wm", "geometry", ".", "940x540"});
  call({"wm", "deiconify", "."});
  call({"update"});
  auto width = [this](const char* column) {
    return std::stoi(call({Gui::tree, "column", column, "-width"}));
  };
  auto text_width = [this](const std::string& text) {
    return std::stoi(call({"font", "measure", "TkDefaultFont", text}));
  };
  const std::string cut = call({Gui::tree, "set", "r0", "reason"});
  ASSERT_GT(cut.size(), 3u);
  EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
  EXPECT_EQ(reason.rfind(cut.substr(0, cut.size() - 3), 0), 0u) << cut;
  EXPECT_LT(text_width(cut), width("reason"));
  const int file_before = width("file");
  const int reason_before = width("reason");

  // Wider: Line, Col and Status keep their widths, File and Reason share the rest, and the
  // reason fits whole.
  call({"wm", "geometry", ".", "1580x540"});
  call({"update"});
  EXPECT_EQ(width("line"), 70);
  EXPECT_EQ(width("col"), 70);
  EXPECT_EQ(width("status"), 110);
  EXPECT_NEAR(width("file") - file_before, width("reason") - reason_before, 1);
  EXPECT_EQ(call({Gui::tree, "set", "r0", "reason"}), reason);

  // The chosen row's whole reason is in the status line, in the folder's place.
  call({"wm", "geometry", ".", "940x540"});
  call({"update"});
  call({Gui::tree, "selection", "set", "r1"});
  call({"update"});
  EXPECT_EQ(get_tcl_var(gui.interp, "::scope_var"), gui.results.at(1).reason);
  call({Gui::tree, "selection", "set", {}});
  call({"update"});
  EXPECT_EQ(get_tcl_var(gui.interp, "::scope_var"), "in " + dir.string());
}

TEST_F(DailyToolTest, OpenFileStartsTheEditorAtTheLineOrSaysWhyNot) {
  write_bytes(dir / "a b;$x.py", "x = 1\ny = '''\\d'''\n");
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  // Each fake program writes its arguments, "COUNT|ARG|ARG|...", beside itself.
  const std::string record_args =
      "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$0.args.tmp\"\n/bin/mv \"$0.args.tmp\" "
      "\"$0.args\"\n";
  for (const char* program : {"xdg-open", "subl", "my editor"}) {
    write_bytes(bin / program, record_args);
    fs::permissions(bin / program, fs::perms::owner_all);
  }
  write_bytes(bin / "failing", "#!/bin/sh\necho 'cannot open display :9' >&2\nexit 3\n");
  fs::permissions(bin / "failing", fs::perms::owner_all);
  auto args_of = [&](const char* program) {
    const fs::path args = bin / (std::string(program) + ".args");
    for (int i = 0; i < 400 && !fs::exists(args); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::string text = read_bytes(args);
    fs::remove(args);
    return text;
  };
  // Runs the event loop until the started programs are no longer watched.
  auto watch_out = [&] {
    for (int i = 0; i < 400 && !gui.editors.empty(); ++i) {
      call({"after", "25", "set ::tick 1"});
      call({"vwait", "::tick"});
    }
  };
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  scan(".");  // a relative folder: the editor still gets an absolute path
  ASSERT_EQ(gui.results.size(), 1u);
  const std::string file = (dir / "." / "a b;$x.py").string();
  auto open = [&](const char* editor) {
    if (editor == nullptr) {
      unsetenv("OSTRIVANE_EDITOR");
    } else {
      setenv("OSTRIVANE_EDITOR", editor, 1);
    }
    call({Gui::tree, "focus", "r0"});
    call({".row_menu", "invoke", "Open file"});
  };

  setenv("PATH", bin.c_str(), 1);
  const std::string my_editor =
      "'" + (bin / "my editor").string() + "' --goto {file}:{line}:{column} -n";
  open(my_editor.c_str());  // the template's words, the file one word whatever its characters
  EXPECT_EQ(args_of("my editor"), "3|--goto|" + file + ":2:5|-n|");
  open(nullptr);  // a known editor on PATH, at the line and column
  EXPECT_EQ(args_of("subl"), "1|" + file + ":2:5|");
  fs::remove(bin / "subl");
  open(nullptr);  // none: the desktop's application, which takes no line
  EXPECT_EQ(args_of("xdg-open"), "1|" + file + "|");
  watch_out();
  EXPECT_EQ(child_processes(), 0);  // every program was handed to init: no zombie stays here
  EXPECT_TRUE(boxes.empty());

  open((bin / "failing").c_str());  // it ends at once with a failure and says why
  watch_out();
  setenv("PATH", (dir / "nothing").c_str(), 1);
  open(nullptr);
  open("ed 'unclosed");
  setenv("PATH", saved.c_str(), 1);
  unsetenv("OSTRIVANE_EDITOR");
  fs::current_path(cwd);
  const std::string failure = "Cannot open " + file + ".\n\n";
  EXPECT_EQ(boxes, (std::vector<Box>{
                       {"warning", "Belvarin",
                        failure + (bin / "failing").string() + " ended with status 3.",
                        "cannot open display :9\n"},
                       {"warning", "Belvarin",
                        failure + "Could not start xdg-open: No such file or directory.", ""},
                       {"warning", "Belvarin",
                        failure + "OSTRIVANE_EDITOR cannot be read: a ' is not closed.", ""}}));
}

TEST_F(DailyToolTest, FixSummaryListsTheFailedFilesAndTheFilesWrittenAsItsDetail) {
  for (int i = 0; i < 23; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.py", i);
    write_bytes(dir / name, ONE_FIXABLE);
    if (i > 1) fs::create_directory(dir / (std::string(name) + ".bak"));  // cannot be written
  }
  scan(dir);
  call({".btn_fix", "invoke"});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Fixed 2 string(s).\n\n21 file(s) failed.");
  std::vector<std::string> lines;
  std::stringstream detail(boxes[1].detail);
  for (std::string line; std::getline(detail, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 26u) << boxes[1].detail;
  EXPECT_EQ(lines[0], "Failed:");
  EXPECT_EQ(lines[1].rfind("cannot write " + (dir / "f02.py.bak").string() + ": ", 0), 0u)
      << lines[1];
  EXPECT_EQ(lines[20].rfind("cannot write " + (dir / "f21.py.bak").string() + ": ", 0), 0u)
      << lines[20];
  EXPECT_EQ(lines[21], "and 1 more");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 22, lines.end()),
            (std::vector<std::string>{"", "Files written:", "f00.py", "f01.py"}));
}

TEST_F(DailyToolTest, TkWarningShowsItsDetailUnderTheText) {
  const Dialogs tk = tk_dialogs(gui.interp);
  call({"after", "50",
        "set ::seen [list [wm title .__tk__messagebox] [.__tk__messagebox.msg cget -text] "
        "[.__tk__messagebox.dtl cget -text]]; .__tk__messagebox.ok invoke"});
  tk.show_warning("Belvarin", "Fixed 0 string(s).\n\n1 file(s) failed.",
                  "cannot write /x/[a].py.bak: Is a directory");
  EXPECT_EQ(call({"set", "::seen"}),
            "Belvarin {Fixed 0 string(s).\n\n1 file(s) failed.} "
            "{cannot write /x/[a].py.bak: Is a directory}");
}

TEST_F(DailyToolTest, KeysScanFromTheFolderFieldAndMoveToTheFirstAndLastRow) {
  make_sample_tree();
  call({"wm", "deiconify", "."});
  call({"update"});
  set_tcl_var(gui.interp, Gui::e1_var, dir.string());
  call({"focus", "-force", ".e1"});
  call({"update"});
  call({"event", "generate", ".e1", "<Return>"});
  EXPECT_EQ(get_tcl_var(gui.interp, Gui::status_var),
            "Scanned 5 file(s) | 6 fixable | 1 review | 1 error(s)");

  call({"focus", "-force", Gui::tree});
  call({"update"});
  call({"event", "generate", Gui::tree, "<End>"});
  EXPECT_EQ(call({Gui::tree, "focus"}), "r7");
  EXPECT_EQ(call({Gui::tree, "selection"}), "r7");
  call({"event", "generate", Gui::tree, "<Home>"});
  EXPECT_EQ(call({Gui::tree, "focus"}), "r0");
  call({"event", "generate", Gui::tree, "<Return>"});
  EXPECT_EQ(call({"wm", "title", ".literal"}), "a.py, line 1");
}

TEST_F(DailyToolTest, WidgetStatesUseThePalette) {
  struct Case {
    std::vector<std::string> words;
    std::string expected;
  };
  std::vector<Case> cases;
  for (const char* button : {".btn_browse", ".btn_scan", ".btn_fix"}) {
    cases.push_back({{button, "cget", "-activebackground"}, "#4a4a4a"});  // hover and pressed
    cases.push_back({{button, "cget", "-activeforeground"}, "#e0e0e0"});
    cases.push_back({{button, "cget", "-disabledforeground"}, "#7a7a7a"});
    cases.push_back({{button, "cget", "-highlightbackground"}, "#202020"});
    cases.push_back({{button, "cget", "-highlightcolor"}, "#6f9fd8"});  // the focus ring
  }
  const std::vector<Case> others = {
      {{".recurse", "cget", "-activebackground"}, "#202020"},
      {{".recurse", "cget", "-activeforeground"}, "#e0e0e0"},
      {{".recurse", "cget", "-disabledforeground"}, "#7a7a7a"},
      {{".recurse", "cget", "-highlightbackground"}, "#202020"},
      {{".recurse", "cget", "-highlightcolor"}, "#6f9fd8"},
      {{".e1", "cget", "-highlightbackground"}, "#202020"},
      {{".e1", "cget", "-highlightcolor"}, "#6f9fd8"},
      {{".e1", "cget", "-selectbackground"}, "#4a6984"},
      {{".e1", "cget", "-selectforeground"}, "#ffffff"},
      {{".e1", "cget", "-disabledbackground"}, "#202020"},
      {{".e1", "cget", "-disabledforeground"}, "#7a7a7a"},
      {{".e1", "cget", "-readonlybackground"}, "#202020"},
      {{".row_menu", "cget", "-background"}, "#3a3a3a"},
      {{".row_menu", "cget", "-activebackground"}, "#4a4a4a"},
      {{"ttk::style", "configure", "TScrollbar", "-background"}, "#3a3a3a"},
      {{"ttk::style", "configure", "TScrollbar", "-troughcolor"}, "#202020"},
      {{"ttk::style", "configure", "TScrollbar", "-arrowcolor"}, "#e0e0e0"},
      {{"ttk::style", "map", "TScrollbar", "-background"}, "pressed #555555 active #4a4a4a"},
      {{"ttk::style", "map", "Treeview.Heading", "-background"}, "pressed #555555 active #4a4a4a"},
  };
  cases.insert(cases.end(), others.begin(), others.end());
  for (const Case& c : cases) {
    std::vector<Word> words(c.words.begin(), c.words.end());
    EXPECT_EQ(tcl_to_utf8(tcl_call(gui.interp, words).get()), c.expected)
        << c.words[0] << " " << c.words[2] << " " << c.words[3];
  }
}

// At 144 and 192 dpi fonts grow, and so do the rows, columns, sizes and paddings: no text is cut.
class HiDpiTest : public WindowTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    scaling = GetParam() / 72.0;
    WindowTest::SetUp();
  }
};

TEST_P(HiDpiTest, RowsAndSizesGrowWithTheResolutionSoNoTextIsCut) {
  const double scale = GetParam() / 96.0;
  const auto px = [&](int pixels) { return std::to_string(static_cast<int>(pixels * scale)); };
  write_bytes(dir / "a.py", ONE_FIXABLE);
  fs::create_symlink(dir / "missing", dir / "b.py");  // a "read-error" row
  set_tcl_var(gui.interp, Gui::e1_var, dir.string());
  call({".btn_scan", "invoke"});
  call({"wm", "deiconify", "."});
  call({"update"});

  const int row_height = std::stoi(call({"ttk::style", "lookup", "Treeview", "-rowheight"}));
  EXPECT_EQ(std::to_string(row_height), px(24));
  const int line_height = std::stoi(call({"font", "metrics", "TkDefaultFont", "-linespace"}));
  EXPECT_GE(row_height, line_height + 4);
  const std::vector<std::string> rows = list({Gui::tree, "children", ""});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(list({Gui::tree, "bbox", rows[1]})[3], std::to_string(row_height));
  // The widest status fits its column with room for the cell's padding.
  EXPECT_LE(std::stoi(call({"font", "measure", "TkDefaultFont", "read-error"})) + 8,
            std::stoi(call({Gui::tree, "column", "status", "-width"})));
  EXPECT_EQ(call({Gui::tree, "column", "line", "-width"}), px(70));
  EXPECT_EQ(call({"wm", "minsize", "."}), px(800) + " " + px(440));
  EXPECT_EQ(
      call({"dict", "get", TclObj(tcl_call(gui.interp, {"grid", "info", ".table"})), "-padx"}),
      px(8));
  // The status line is as tall as its text.
  EXPECT_GE(std::stoi(call({"winfo", "height", ".status"})), line_height);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, HiDpiTest, ::testing::Values(144, 192));

}  // namespace
}  // namespace ostrivane
