// Starting the editor and watching its first seconds.
#include "ui/open_in_editor.h"

#include <cctype>
#include <cstdlib>

#include "analysis/utf8.h"
#include "files/display_name.h"
#include "files/path_info.h"
#include "files/path_text.h"
#include "ui/editor_command.h"
#include "ui/row_names.h"
#include "ui/tcl_call.h"

namespace ostrivane {
namespace {

// Name of the Tcl command registered in setup_open_in_editor and scheduled by watch_later; both
// must use this same string.
constexpr const char* WATCH_COMMAND = "::ostrivane::watch_editors";
constexpr int WATCH_PERIOD_MS = 100;

std::string capitalised(std::string text) {
  if (!text.empty()) {
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  }
  return text;
}

// Schedules one run of the watch; the command reschedules itself while editors remain, so there is
// only ever one pending chain.
void watch_later(Gui& gui) { tcl_call(gui.interp, {"after", WATCH_PERIOD_MS, WATCH_COMMAND}); }

// Looks at every watched editor; reports the ones that failed. While a Scan or Fix runs the
// reports wait.
int watch_editors_command(ClientData data, Tcl_Interp*, int, Tcl_Obj* const[]) {
  Gui& gui = *static_cast<Gui*>(data);
  try {
    // During a Scan or Fix nothing is polled, only rescheduled, so the failure dialogs wait until
    // the work ends.
    if (gui.working) {
      watch_later(gui);
      return TCL_OK;
    }
    std::vector<std::pair<EditorLaunch, LaunchEnd>> failed;
    // i advances only past editors still being watched; erase shifts the next editor into slot i.
    for (std::size_t i = 0; i < gui.editors.size();) {
      std::optional<LaunchEnd> end = launch_ended(gui.editors[i].launched);
      if (!end) {
        ++i;
        continue;
      }
      // Status 0 also means it was still running after WATCH_SECONDS, so only nonzero endings are
      // reported.
      if (end->status != 0) failed.emplace_back(std::move(gui.editors[i]), std::move(*end));
      gui.editors.erase(gui.editors.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The chain stops when no editor is left; open_result_file restarts it.
    if (!gui.editors.empty()) watch_later(gui);
    for (const auto& [editor, end] : failed) {
      gui.dialogs.show_warning(std::string(MESSAGE_TITLE),
                               editor.failure + "\n\n" + editor.program + " ended with status " +
                                   std::to_string(end.status) + ".",
                               sanitize_utf8(end.errors));
    }
  } catch (...) {
  }
  // Always TCL_OK: any exception is dropped so the after callback never raises a Tcl error.
  return TCL_OK;
}

}  // namespace

void open_result_file(Gui& gui, std::size_t result) {
  const ResultRow& row = gui.results.at(result);
  const std::filesystem::path file = absolute_file(row);
  const std::string failure = "Cannot open " + display_path(file) + ".";
  const std::string editor = environment_variable("OSTRIVANE_EDITOR").value_or("");
  try {
    const std::vector<std::string> command = editor_command(
        editor, path_text(file), row.line == 0 ? 1 : row.line, row.col + 1, program_on_path);
    Launched launched = launch(command);
    // Checked before push_back: a non-empty list means a watch chain already runs, and starting
    // another would poll twice.
    const bool watching = !gui.editors.empty();
    gui.editors.push_back({std::move(launched), failure, command[0]});
    if (!watching) watch_later(gui);
  } catch (const EditorTemplateError& e) {
    gui.dialogs.show_warning(std::string(MESSAGE_TITLE),
                             failure + "\n\nOSTRIVANE_EDITOR cannot be read: " + e.what() + ".",
                             "");
  } catch (const LaunchError& e) {
    gui.dialogs.show_warning(std::string(MESSAGE_TITLE),
                             failure + "\n\n" + capitalised(e.what()) + ".", "");
  }
}

void setup_open_in_editor(Gui& gui) {
  Tcl_CreateObjCommand(gui.interp, WATCH_COMMAND, watch_editors_command, &gui, nullptr);
}

}  // namespace ostrivane
