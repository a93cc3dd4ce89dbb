// The Fix All Fixable button: repair every file with a "fixable" row, rescan, and report.
#include <algorithm>
#include <string>
#include <vector>

#include "files/batch.h"
#include "ui/gui.h"

namespace ostrivane {
namespace {

// The distinct files of the "fixable" rows, sorted by byte comparison of their paths.
std::vector<std::filesystem::path> fix_targets(const std::vector<ResultRow>& results) {
  std::vector<std::string> paths;
  for (const ResultRow& row : results) {
    if (row.status == STATUS_FIXABLE) paths.push_back(row.file.native());
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return std::vector<std::filesystem::path>(paths.begin(), paths.end());
}

}  // namespace

void do_fix(Gui& gui) {
  const std::string title(MESSAGE_TITLE);
  std::vector<std::filesystem::path> targets = fix_targets(gui.results);
  if (targets.empty()) {
    gui.dialogs.show_info(title, "No fixable files found.");
    return;
  }
  if (!gui.dialogs.ask_yes_no(title, "Fix " + std::to_string(targets.size()) +
                                         " file(s)?\n\n.bak backups will be created.")) {
    return;
  }

  std::size_t total = 0;
  std::size_t failed = 0;  // the summary gives only the count, not which files or why
  FixOptions options;
  options.folder = gui.scanned_folder;
  fix_files(targets, 1, options, [&](std::size_t, FixOutcome& outcome) {
    total += outcome.fixed;
    if (outcome.failed) ++failed;
  });

  do_scan(gui);

  std::string fixed = "Fixed " + std::to_string(total) + " string(s).\n\n";
  if (failed > 0) {
    gui.dialogs.show_warning(title, fixed + std::to_string(failed) + " file(s) failed.");
  } else {
    gui.dialogs.show_info(title, fixed + "Backups saved as .bak files.");
  }
}

}  // namespace ostrivane
