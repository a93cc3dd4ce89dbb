// The main window: its widgets, the result list and the three button handlers.
#pragma once

#include <tcl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/folder_root.h"
#include "files/repair.h"
#include "ui/dialogs.h"
#include "ui/launch.h"

namespace ostrivane {

inline constexpr std::string_view MESSAGE_TITLE = "Belvarin";

/// The X11 class of the main window (WM_CLASS), which desktop entries match.
inline constexpr std::string_view WINDOW_CLASS = "Ostrivane";

/// One row of the results table as the window keeps it.
struct ResultRow {
  std::filesystem::path file;  // full path, as collected
  std::size_t line = 0;
  std::size_t col = 0;
  std::string status;
  std::string reason;
  bool lexical_failure = false;  // the tokenizer rejected the file: no literal starts here
  bool operator==(const ResultRow&) const = default;
};

/// How the table shows its rows: by a column id ("file", "line", "col", "status", "reason"),
/// or in scan order when column is empty.
struct TableSort {
  std::string column;
  bool descending = false;
};

/// Everything the handlers share. The window objects are Tk path names and Tcl global
/// variable names; build_gui registers commands that point at this struct, so it must stay
/// at one address while the interpreter lives.
/// Every row of the last scan, and for each whether it stays when only the literals Python
/// warns about are shown (a literal that warns, or a failure).
struct LastScan {
  std::filesystem::path folder;  // the rows' files are shown relative to it
  std::vector<ResultRow> rows;
  std::vector<bool> warns;
  bool all_strings = false;  // every string literal was judged, not only triple-quoted ones
  bool scanned = false;      // a scan has filled it
  bool stopped = false;      // Stop ended the scan part way
  bool recursed = true;      // subfolders were included
  std::size_t files = 0;     // the .py files collected
};

/// A file that a Fix wrote, and enough to undo it safely.
struct WrittenFile {
  std::string path;      // as collected
  Fingerprint original;  // the bytes read, kept in the backup
  Fingerprint repaired;  // the bytes written
};

/// The files the last Fix (or Escape Invalid) wrote, which Undo Fix puts back.
struct LastFix {
  std::filesystem::path folder;  // the folder scanned, rescanned after an undo
  std::shared_ptr<const FolderRoot> root;
  bool all_strings = false;
  std::vector<WrittenFile> files;
};

/// The File and Reason texts a table row shows: its own, or cut to fit their columns.
struct ShownCells {
  std::string file;
  std::string reason;
};

/// An editor started by Open file, watched for a failure in its first seconds.
struct EditorLaunch {
  Launched launched;
  std::string failure;  // "Cannot open FILE."
  std::string program;
};

struct Gui {
  Tcl_Interp* interp = nullptr;
  Dialogs dialogs;
  std::vector<ResultRow> results;       // exactly the rows the table shows, in scan order
  std::vector<ShownCells> shown_cells;  // for each of results, as the table shows it
  LastScan last_scan;
  LastFix last_fix;
  std::vector<EditorLaunch> editors;     // started and still watched
  std::filesystem::path scanned_folder;  // the folder of those rows; Fix writes only inside it
  std::shared_ptr<const FolderRoot> scanned_root;  // that folder, opened once by the scan
  TableSort sort;  // kept for later scans until another heading is clicked
  std::chrono::milliseconds progress_interval{100};  // least time between progress redraws
  double scale = 1.0;    // pixel sizes are given at 96 dpi and multiplied by it (pixel_scale)
  bool working = false;  // a Scan or Fix runs: the other handlers do nothing
  std::atomic<bool> stop_asked{false};  // Stop, Escape or closing: the work ends between files
  bool close_asked = false;             // the window was closed while work ran

  static constexpr std::string_view root = ".";
  static constexpr std::string_view e1_var = "::e1_var";            // folder field text
  static constexpr std::string_view recurse_var = "::recurse_var";  // "Include subfolders"
  static constexpr std::string_view tree = ".table.tree";
  static constexpr std::string_view btn_fix = ".btn_fix";
  /// "Undo Fix": puts back the files of last_fix; enabled while it holds any.
  static constexpr std::string_view btn_undo = ".btn_undo";
  static constexpr std::string_view status_var = "::status_var";
  /// "Only literals Python warns about"; off at start.
  static constexpr std::string_view only_invalid_var = "::only_invalid_var";
  /// "All string literals": the next Scan judges every string literal; off at start.
  static constexpr std::string_view all_strings_var = "::all_strings_var";
};

struct InterpDeleter {
  void operator()(Tcl_Interp* interp) const { Tcl_DeleteInterp(interp); }
};
using InterpPtr = std::unique_ptr<Tcl_Interp, InterpDeleter>;

/// Tk could not start, most often because there is no X display; what() is Tk's message.
struct TkStartError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// A new interpreter with Tcl and Tk loaded, its main window of class WINDOW_CLASS. Throws TclError
/// with Tcl's message when Tcl cannot start and TkStartError when Tk cannot. Tcl_FindExecutable
/// must come first.
InterpPtr create_tk_interp();

/// Creates the main window and all its widgets in gui.interp, with the handlers bound to gui;
/// does not run the event loop. Throws TclError if Tk refuses a setting.
void build_gui(Gui& gui);

/// Browse: the folder chooser's choice replaces the folder field; cancelling changes nothing.
void choose_folder(Gui& gui);

/// Scan: collects and scans the folder field's .py files and shows every hit in the table.
void do_scan(Gui& gui);

/// do_scan of a given folder, every string literal or only triple-quoted ones: what a Fix
/// rescans, whatever the field holds now.
void scan_folder(Gui& gui, const std::string& folder, bool all_strings);

/// Fills results from last_scan (every row, or with only_invalid_var set only the rows that
/// warn) and shows them in the table. Reads no file; the status line and the Fix button stay as
/// they are.
void filter_results(Gui& gui);

/// Fix All Fixable: after a yes, repairs every file with a "fixable" row, rescans, reports.
void do_fix(Gui& gui);

/// Undo Fix: after a yes, puts back from their backups the files the last Fix wrote (a file
/// changed since is left alone and named), rescans, reports.
void do_undo(Gui& gui);

/// Doubles the invalid escapes of the literal of gui.results[result], and of no other, after a
/// question that names it, then rescans and shows Fix's summary. Throws std::out_of_range for a
/// result that does not exist and TclError if Tk fails.
void do_escape_invalid(Gui& gui, std::size_t result);

}  // namespace ostrivane
