// The Scan button: collect the folder's .py files, scan each, and show every hit.
#include <atomic>
#include <memory>
#include <string>
#include <system_error>

#include "analysis/utf8.h"
#include "files/batch.h"
#include "files/collect.h"
#include "files/path_text.h"
#include "files/text_file.h"
#include "ui/background_work.h"
#include "ui/gui.h"
#include "ui/progress.h"
#include "ui/result_notes.h"
#include "ui/row_window.h"
#include "ui/table_view.h"
#include "ui/tcl_call.h"

namespace ostrivane {
namespace {

// Python's str.isspace() set, so a pasted path with any kind of surrounding space is found.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string trim(const std::string& utf8) {
  const std::u32string text = decode_utf8(utf8).text;
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return encode_utf8(std::u32string_view(text).substr(begin, end - begin));
}

void set_fix_enabled(Gui& gui, bool enabled) {
  tcl_call(gui.interp, {Gui::btn_fix, "configure", "-state", enabled ? "normal" : "disabled"});
}

void clear_table(Gui& gui) {
  TclObj rows = tcl_call(gui.interp, {Gui::tree, "children", ""});
  tcl_call(gui.interp, {Gui::tree, "delete", rows});
}

}  // namespace

void filter_results(Gui& gui) {
  close_row_window(gui);  // its buttons point at rows of the results replaced here
  gui.results.clear();
  const bool only_invalid = get_tcl_bool_var(gui.interp, Gui::only_invalid_var);
  const LastScan& scan = gui.last_scan;
  for (std::size_t i = 0; i < scan.rows.size(); ++i) {
    if (only_invalid && !scan.warns[i]) continue;
    gui.results.push_back(scan.rows[i]);
  }
  show_results(gui);
  show_result_notes(gui);
}

void do_scan(Gui& gui) {
  scan_folder(gui, trim(get_tcl_var(gui.interp, Gui::e1_var)),
              get_tcl_bool_var(gui.interp, Gui::all_strings_var));
}

void scan_folder(Gui& gui, const std::string& folder_text, bool all_strings) {
  std::filesystem::path folder(folder_text);
  std::error_code error;
  if (folder_text.empty() || !std::filesystem::is_directory(folder, error)) {
    gui.dialogs.show_warning(std::string(MESSAGE_TITLE), "Select a valid folder first.", "");
    return;
  }

  close_row_window(gui);
  ProgressLine progress(gui);
  clear_table(gui);
  gui.results.clear();
  gui.last_scan = LastScan{};
  show_result_notes(gui);
  gui.scanned_folder = folder;
  gui.scanned_root.reset();

  const bool recurse = get_tcl_bool_var(gui.interp, Gui::recurse_var);

  // The work of its own thread: it touches no Tcl, and the window reads only these counters
  // until it has ended.
  LastScan scan;
  scan.folder = folder;
  scan.all_strings = all_strings;
  scan.scanned = true;
  scan.recursed = recurse;
  ScanCounts counts;
  std::shared_ptr<const FolderRoot> root;
  std::atomic<std::size_t> total{0};
  std::atomic<std::size_t> done{0};  // files whose every record is in scan
  std::atomic<bool> collected{false};
  auto add_rows = [&](const std::string& path, std::vector<Hit>& hits) {
    count_hits(counts, hits);
    for (Hit& hit : hits) {
      scan.warns.push_back(warns_or_failed(hit));
      scan.rows.push_back({path, hit.line, hit.col, std::string(hit.status),
                           std::string(hit.reason), hit.lexical_failure});
    }
  };
  auto work = [&] {
    // A folder that cannot be listed, the chosen one included, is a "read-error" row of its
    // own, counted like any other. The folder is opened once: Fix later writes only through
    // this descriptor.
    PyFiles found;
    try {
      root = open_folder_root(folder);
      found = gather_py_files(root->fd.get(), path_text(folder), recurse);
    } catch (const FileError& e) {
      found.unlisted.push_back({path_text(folder), e.what(), 0});
    }
    total = found.files.size();
    collected = true;
    std::size_t current = found.files.size();  // the file whose records arrive
    scan_files(
        found.files, default_jobs(),
        [&](std::size_t index, std::vector<Hit>& hits) {
          if (index != current) {  // a new file: Stop ends the scan here, between two files
            done = index;
            stop_point(gui);
            current = index;
          }
          add_rows(found.files[index], hits);
        },
        ScanOptions{.noqa = false, .roots = {root}, .all_strings = all_strings}, found.unlisted,
        [&](std::size_t index, std::vector<Hit>& hits) {
          add_rows(found.unlisted[index].path, hits);
        });
    done = found.files.size();
  };
  const WorkEnd end = run_responsive(gui, ".btn_scan", work, [&] {
    if (collected) {
      progress.show_count("Scanning", done, total);
    } else {
      progress.show_now("Collecting .py files...");
    }
  });
  if (end == WorkEnd::closing) return;

  gui.scanned_root = root;
  scan.files = total;
  scan.stopped = end == WorkEnd::stopped;
  gui.last_scan = std::move(scan);
  filter_results(gui);  // in the order of the heading last clicked
  // The first row is the focus row, so that the keys act on the table at once.
  const std::vector<TclObj> shown =
      tcl_list_elements(gui.interp, tcl_call(gui.interp, {Gui::tree, "children", ""}).get());
  if (!shown.empty()) tcl_call(gui.interp, {Gui::tree, "focus", shown.front()});

  set_fix_enabled(gui, counts.fixable > 0);
  if (end == WorkEnd::stopped) {
    set_tcl_var(gui.interp, Gui::status_var,
                "Stopped after " + with_thousands(done) + " of " + with_thousands(total) +
                    " file(s) | " + counts_summary(counts));
  } else {
    counts.files = total;
    set_tcl_var(gui.interp, Gui::status_var, scan_summary(counts));
  }
  progress.finish();
}

}  // namespace ostrivane
