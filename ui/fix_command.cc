// The Fix All Fixable button (repair every file with a "fixable" row) and the row window's
// Escape Invalid button (repair one file, doubling invalid escapes too): repair, rescan, report.
#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "analysis/utf8.h"
#include "files/batch.h"
#include "files/path_text.h"
#include "files/scan.h"
#include "files/text_file.h"
#include "ui/background_work.h"
#include "ui/gui.h"
#include "ui/progress.h"
#include "ui/row_names.h"
#include "ui/tcl_call.h"

namespace ostrivane {
namespace {

constexpr std::size_t MAX_LISTED = 20;  // files named in a summary

// The distinct files of the "fixable" rows, sorted by byte comparison of their paths.
std::vector<std::string> fix_targets(const std::vector<ResultRow>& results) {
  std::vector<std::size_t> picked;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (results[i].status == STATUS_FIXABLE) picked.push_back(i);
  }
  std::vector<std::string> texts(results.size());
  for (const std::size_t i : picked) texts[i] = path_text(results[i].file);
  auto path_of = [&](std::size_t i) -> const std::string& { return texts[i]; };
  std::vector<std::string> paths;
  for (const std::size_t i : distinct_files(std::move(picked), path_of)) {
    paths.push_back(std::move(texts[i]));
  }
  return paths;
}

// One list of a summary's detail: its heading, then its items.
struct Listed {
  const char* heading;
  const std::vector<std::string>& items;
};

// A summary's detail text: each list that has items, its heading and then one line for each of
// the first MAX_LISTED items and how many more, the lists apart by an empty line.
std::string summary_detail(std::initializer_list<Listed> lists) {
  std::string text;
  for (const Listed& list : lists) {
    if (list.items.empty()) continue;
    if (!text.empty()) text += "\n\n";
    text += list.heading;
    for (std::size_t i = 0; i < list.items.size() && i < MAX_LISTED; ++i) {
      text += "\n" + list.items[i];
    }
    if (list.items.size() > MAX_LISTED) {
      text += "\nand " + std::to_string(list.items.size() - MAX_LISTED) + " more";
    }
  }
  return text;
}

void set_undo_enabled(Gui& gui) {
  tcl_call(gui.interp, {Gui::btn_undo, "configure", "-state",
                        gui.last_fix.files.empty() ? "disabled" : "normal"});
}

// Asks once, repairs targets with options (folder set to the scanned folder) on a thread of
// its own, rescans and shows the summary: the steps Fix and the row window's Escape Invalid
// share. Stop ends the repair between two files.
void fix_and_report(Gui& gui, const std::vector<std::string>& targets, FixOptions options,
                    const std::string& question) {
  const std::string title(MESSAGE_TITLE);
  if (!gui.dialogs.ask_yes_no(title, question)) return;

  std::size_t total = 0;              // literals given r
  std::size_t escaped = 0;            // literals whose invalid escapes were doubled
  std::vector<std::string> failures;  // what went wrong, naming the file, in target order
  std::vector<std::string> written;   // the files rewritten, as the table names them
  std::atomic<std::size_t> done{0};
  LastFix fixed_files{gui.last_scan.folder, gui.scanned_root, gui.last_scan.all_strings, {}};
  const std::string folder = path_text(gui.last_scan.folder);  // the rescan replaces it
  const bool all_strings = gui.last_scan.all_strings;
  WorkEnd end;
  {
    ProgressLine progress(gui);  // the rescan writes the status line that stays
    progress.show_count("Fixing", 0, targets.size());
    options.root = gui.scanned_root;
    options.all_strings = all_strings;
    auto work = [&] {
      fix_files(
          targets, 1, [&](std::size_t) { return options; },
          [&](std::size_t index, FixOutcome& outcome) {
            total += outcome.fixed;
            escaped += outcome.escaped;
            if (outcome.failed) failures.push_back(std::move(outcome.error));
            if (!outcome.failed && outcome.fixed + outcome.escaped > 0) {
              fixed_files.files.push_back({targets[index], outcome.original, outcome.repaired});
            }
            done = index + 1;
            if (index + 1 < targets.size()) stop_point(gui);  // the next file is not touched
          });
    };
    end = run_responsive(gui, ".btn_fix", work,
                         [&] { progress.show_count("Fixing", done, targets.size()); });
  }
  if (end == WorkEnd::closing) return;
  for (const WrittenFile& file : fixed_files.files) written.push_back(shown_path(gui, file.path));
  if (!fixed_files.files.empty()) {
    gui.last_fix = std::move(fixed_files);
    set_undo_enabled(gui);
  }

  // The folder that was fixed, as it was scanned, whatever the field holds now.
  scan_folder(gui, folder, all_strings);
  if (gui.close_asked) return;

  // The counts as `ostrivane-cli fix` prints them.
  std::string text;
  if (end == WorkEnd::stopped) {
    text = "Stopped after " + std::to_string(done) + " of " + std::to_string(targets.size()) +
           " file(s); the other " + std::to_string(targets.size() - done) +
           " file(s) were not touched.\n\n";
  }
  text += fix_summary(total, escaped, options.escape_invalid) + "\n";
  const std::string detail = summary_detail({{"Failed:", failures}, {"Files written:", written}});
  if (!failures.empty()) {
    gui.dialogs.show_warning(title, text + std::to_string(failures.size()) + " file(s) failed.",
                             detail);
  } else {
    gui.dialogs.show_info(title, text + "Backups saved as .bak files.", detail);
  }
}

}  // namespace

void do_fix(Gui& gui) {
  const std::vector<std::string> targets = fix_targets(gui.results);
  if (targets.empty()) {
    gui.dialogs.show_info(std::string(MESSAGE_TITLE), "No fixable files found.", "");
    return;
  }
  fix_and_report(
      gui, targets, FixOptions{},
      "Fix " + std::to_string(targets.size()) + " file(s)?\n\n.bak backups will be created.");
}

void do_undo(Gui& gui) {
  const std::string title(MESSAGE_TITLE);
  LastFix& fix = gui.last_fix;
  if (fix.files.empty()) return;
  if (!gui.dialogs.ask_yes_no(title, "Undo the last Fix?\n\n" + std::to_string(fix.files.size()) +
                                         " file(s) get back their text from their .bak backups. "
                                         "A file changed since the Fix is left alone.")) {
    return;
  }

  std::vector<std::string> put_back;                   // as the table names them
  std::vector<std::string> left_alone;                 // what kept each, naming the file
  std::vector<bool> settled(fix.files.size(), false);  // undone, or left alone
  std::atomic<std::size_t> done{0};
  WorkEnd end;
  {
    ProgressLine progress(gui);
    progress.show_count("Undoing", 0, fix.files.size());
    FixOptions options;
    options.root = fix.root;
    end = run_responsive(
        gui, Gui::btn_undo,
        [&] {
          for (std::size_t i = 0; i < fix.files.size(); ++i) {
            stop_point(gui);
            const WrittenFile& file = fix.files[i];
            try {
              undo_repair(file.path, file.original, file.repaired, options);
              put_back.push_back(file.path);
            } catch (...) {
              left_alone.push_back(failure_text(file.path, std::current_exception()));
            }
            settled[i] = true;
            done = i + 1;
          }
        },
        [&] { progress.show_count("Undoing", done, fix.files.size()); });
  }
  if (end == WorkEnd::closing) return;
  // What is left to undo: the files a Stop did not reach.
  std::vector<WrittenFile> unreached;
  for (std::size_t i = 0; i < fix.files.size(); ++i) {
    if (!settled[i]) unreached.push_back(fix.files[i]);
  }
  const std::filesystem::path folder = fix.folder;
  const bool all_strings = fix.all_strings;
  fix.files = std::move(unreached);
  set_undo_enabled(gui);

  scan_folder(gui, path_text(folder), all_strings);
  if (gui.close_asked) return;
  for (std::string& path : put_back) path = shown_path(gui, path);
  std::string text = "Put back " + std::to_string(put_back.size()) + " file(s).";
  if (end == WorkEnd::stopped) {
    text = "Stopped. " + text + " " + std::to_string(gui.last_fix.files.size()) +
           " file(s) are still as the Fix wrote them.";
  }
  const std::string detail =
      summary_detail({{"Left alone:", left_alone}, {"Files put back:", put_back}});
  if (!left_alone.empty()) {
    gui.dialogs.show_warning(
        title, text + "\n\n" + std::to_string(left_alone.size()) + " file(s) were left alone.",
        detail);
  } else {
    gui.dialogs.show_info(title, text, detail);
  }
}

void do_escape_invalid(Gui& gui, std::size_t result) {
  const ResultRow& row = gui.results.at(result);
  const std::string literal = shown_file(gui, row) + ", line " + std::to_string(row.line);
  // The literal as it is now: its invalid escapes (the marks CPython would report), each shown
  // once, in source order.
  std::vector<std::string> escapes;
  std::size_t count = 0;
  try {
    ReadBuffer buffer;
    const SourceView text = read_text_file(row.file, buffer);
    if (const std::optional<LiteralLook> look =
            look_at_literal(text, buffer.encoding, row.line, row.col, gui.last_scan.all_strings)) {
      count = look->repair.backslashes.size();
      for (const EscapeMark& mark : look->repair.marks) {
        if (mark.valid) continue;
        std::string escape = sanitize_utf8(text.substr(mark.start, mark.end - mark.start));
        if (std::find(escapes.begin(), escapes.end(), escape) == escapes.end()) {
          escapes.push_back(std::move(escape));
        }
      }
    }
  } catch (const std::exception&) {
    count = 0;  // read again by the repair, which names the failure
  }
  if (count == 0) {
    gui.dialogs.show_info(std::string(MESSAGE_TITLE),
                          "Nothing to escape: the literal at " + literal +
                              " has no invalid escape to double now. Scan again to see it as "
                              "it is.",
                          "");
    return;
  }
  std::string listed_escapes;
  for (const std::string& escape : escapes) {
    listed_escapes += (listed_escapes.empty() ? "" : " ") + escape;
  }
  FixOptions options;
  options.escape_invalid = true;
  options.only = LiteralStart{row.line, row.col};
  fix_and_report(gui, {path_text(row.file)}, options,
                 "Escape the invalid escapes of the literal at " + literal + "?\n\n" +
                     std::to_string(count) + " invalid escape(s) (" + listed_escapes +
                     ") get a second backslash, so the literal keeps its value. The rest of "
                     "the file stays as it is.\n\nA .bak backup will be created.");
}

}  // namespace ostrivane
