// The Fix All Fixable button (repair every file with a "fixable" row) and the row window's
// Escape Invalid button (repair one file, doubling invalid escapes too): repair, rescan, report.
#include <algorithm>
#include <string>
#include <vector>

#include "files/batch.h"
#include "ui/gui.h"
#include "ui/progress.h"

namespace ostrivane {
namespace {

constexpr std::size_t MAX_LISTED_FAILURES = 20;

// The distinct files of the "fixable" rows, sorted by byte comparison of their paths.
std::vector<std::string> fix_targets(const std::vector<ResultRow>& results) {
  std::vector<std::size_t> picked;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i].status == STATUS_FIXABLE) picked.push_back(i);
  }
  std::vector<std::string> paths;
  auto path_of = [&](std::size_t i) -> const std::string& { return results[i].file.native(); };
  for (const std::size_t i : distinct_files(std::move(picked), path_of)) {
    paths.push_back(results[i].file.native());
  }
  return paths;
}

// The failures as the summary's detail text: one line each, the first MAX_LISTED_FAILURES,
// then how many more.
std::string failure_detail(const std::vector<std::string>& failures) {
  std::string detail;
  for (std::size_t i = 0; i < failures.size() && i < MAX_LISTED_FAILURES; ++i) {
    if (!detail.empty()) detail += "\n";
    detail += failures[i];
  }
  if (failures.size() > MAX_LISTED_FAILURES) {
    detail += "\nand " + std::to_string(failures.size() - MAX_LISTED_FAILURES) + " more";
  }
  return detail;
}

// Asks once, repairs targets with options (folder set to the scanned folder), rescans and
// shows the summary: the steps Fix and the row window's Escape Invalid share.
void fix_and_report(Gui& gui, const std::vector<std::string>& targets, FixOptions options) {
  const std::string title(MESSAGE_TITLE);
  if (!gui.dialogs.ask_yes_no(title, "Fix " + std::to_string(targets.size()) +
                                         " file(s)?\n\n.bak backups will be created.")) {
    return;
  }

  std::size_t total = 0;              // literals given r
  std::size_t escaped = 0;            // literals whose invalid escapes were doubled
  std::vector<std::string> failures;  // what went wrong, naming the file, in target order
  {
    BusyCursor busy(gui);
    ProgressLine progress(gui);  // the rescan writes the status line that stays
    progress.show_count("Fixing", 0, targets.size());
    options.root = gui.scanned_root;
    options.all_strings = gui.last_scan.all_strings;
    fix_files(
        targets, 1, [&](std::size_t) { return options; },
        [&](std::size_t index, FixOutcome& outcome) {
          progress.show_count("Fixing", index + 1, targets.size());
          total += outcome.fixed;
          escaped += outcome.escaped;
          if (outcome.failed) failures.push_back(std::move(outcome.error));
        });
  }

  // The folder that was fixed, as it was scanned, whatever the field holds now.
  const std::string fixed_folder = gui.last_scan.folder.native();  // the scan replaces it
  scan_folder(gui, fixed_folder, gui.last_scan.all_strings);

  // The counts as `ostrivane-cli fix` prints them.
  std::string fixed = fix_summary(total, escaped, options.escape_invalid);
  fixed += "\n";
  if (!failures.empty()) {
    const std::string text = fixed + std::to_string(failures.size()) + " file(s) failed.";
    if (gui.dialogs.show_warning_detail) {
      gui.dialogs.show_warning_detail(title, text, failure_detail(failures));
    } else {
      gui.dialogs.show_warning(title, text);
    }
  } else {
    gui.dialogs.show_info(title, fixed + "Backups saved as .bak files.");
  }
}

}  // namespace

void do_fix(Gui& gui) {
  const std::vector<std::string> targets = fix_targets(gui.results);
  if (targets.empty()) {
    gui.dialogs.show_info(std::string(MESSAGE_TITLE), "No fixable files found.");
    return;
  }
  fix_and_report(gui, targets, FixOptions{});
}

void do_escape_invalid(Gui& gui, std::size_t result) {
  FixOptions options;
  options.escape_invalid = true;
  fix_and_report(gui, {gui.results.at(result).file.native()}, options);
}

}  // namespace ostrivane
