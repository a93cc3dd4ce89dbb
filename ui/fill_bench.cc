// Prints how long a scan that yields 10,000 rows keeps the window blocked beyond the scan of
// the files itself: clearing and filling the table, the status line and the redraw; and how long
// a click on a heading takes to sort those rows.
#include <tcl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/collect.h"
#include "files/scan.h"
#include "files/test_support.h"
#include "ui/gui.h"
#include "ui/table_view.h"
#include "ui/tcl_call.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int FILES = 100;
constexpr int LITERALS_PER_FILE = 100;
constexpr int RUNS = 7;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// FILES files of LITERALS_PER_FILE fixable literals each, in folder.
void make_tree(const fs::path& folder) {
  std::string text;
  for (int i = 0; i < LITERALS_PER_FILE; ++i) text += "x = \"\"\"\\d and \\w\"\"\"\n";
  for (int i = 0; i < FILES; ++i) {
    ostrivane::testing::write_bytes(folder / ("mod" + std::to_string(i) + ".py"), text);
  }
}

int run() {
  ostrivane::InterpPtr interp = ostrivane::create_tk_interp();
  ostrivane::Gui gui;
  gui.interp = interp.get();
  gui.dialogs.show_warning = [](const std::string&, const std::string& text, const std::string&) {
    throw std::runtime_error(text);
  };
  ostrivane::build_gui(gui);
  ostrivane::tcl_call(gui.interp, {"update"});
  const ostrivane::testing::TempDir temp;
  const fs::path& folder = temp.path();
  make_tree(folder);
  ostrivane::set_tcl_var(gui.interp, ostrivane::Gui::e1_var, folder.string());

  std::vector<double> scan_only, whole;
  std::size_t rows = 0;
  for (int run = 0; run < RUNS; ++run) {
    Clock::time_point start = Clock::now();
    for (const fs::path& file : ostrivane::testing::py_files_of(folder, true)) {
      rows += ostrivane::scan_file(file).size();
    }
    scan_only.push_back(ms_since(start));

    start = Clock::now();
    ostrivane::do_scan(gui);  // from the second run on, also removes the previous rows
    ostrivane::tcl_call(gui.interp, {"update"});
    whole.push_back(ms_since(start));
  }
  rows /= RUNS;

  std::vector<double> sorting;
  for (int run = 0; run < RUNS; ++run) {
    for (const char* column : {"status", "file", "reason"}) {
      Clock::time_point start = Clock::now();
      ostrivane::sort_by(gui, column);
      ostrivane::tcl_call(gui.interp, {"update"});
      sorting.push_back(ms_since(start));
    }
  }

  double scan_ms = median(scan_only);
  double whole_ms = median(whole);
  std::printf("rows per scan:                     %zu (table holds %zu)\n", rows,
              gui.results.size());
  std::printf("scan of the files alone (median):  %.1f ms\n", scan_ms);
  std::printf("Scan button with redraw (median):  %.1f ms\n", whole_ms);
  std::printf("window blocked beyond the scan:    %.1f ms\n", whole_ms - scan_ms);
  std::printf("a click on a heading (median):     %.1f ms\n", median(sorting));
  interp.reset();
  return 0;
}

}  // namespace

int main(int, char** argv) {
  Tcl_FindExecutable(argv[0]);
  Tcl_SetSystemEncoding(nullptr, "utf-8");
  int status = 1;
  try {
    status = run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ui_fill_bench: %s\n", error.what());
  }
  Tcl_Finalize();
  return status;
}
