// Tk's folder chooser and message boxes (tk_chooseDirectory, tk_messageBox).
#include "ui/dialogs.h"

#include <filesystem>
#include <system_error>

#include "ui/tcl_call.h"

namespace ostrivane {
namespace {

// Builds one tk_messageBox call over the main window and returns the button name Tk reports, such
// as "yes"; ask_yes_no passes no detail, so it goes through as an empty string.
std::string message_box(Tcl_Interp* interp, const char* icon, const char* type,
                        const std::string& title, const std::string& text,
                        const std::string& detail = "") {
  return tcl_call_text(interp, {"tk_messageBox", "-parent", ".", "-icon", icon, "-type", type,
                                "-title", title, "-message", text, "-detail", detail});
}

}  // namespace

// Each function captures the interpreter pointer by value, so the interpreter must outlive the
// returned Dialogs.
Dialogs tk_dialogs(Tcl_Interp* interp) {
  Dialogs dialogs;
  dialogs.choose_directory = [interp](const std::string& title,
                                      const std::string& initial) -> std::optional<std::string> {
    std::error_code error;
    // The error_code overload stops is_directory from throwing, so a missing or unreadable path
    // counts as not a folder and the chooser opens without -initialdir.
    const bool start_there = !initial.empty() && std::filesystem::is_directory(initial, error);
    std::string folder =
        start_there ? tcl_call_text(interp, {"tk_chooseDirectory", "-parent", ".", "-title", title,
                                             "-mustexist", 1, "-initialdir", initial})
                    : tcl_call_text(interp, {"tk_chooseDirectory", "-parent", ".", "-title", title,
                                             "-mustexist", 1});
    // tk_chooseDirectory returns an empty string when the user cancels, so an empty result cannot
    // stand for a picked folder.
    if (folder.empty()) return std::nullopt;  // cancelled
    return folder;
  };
  dialogs.show_warning = [interp](const std::string& title, const std::string& text,
                                  const std::string& detail) {
    message_box(interp, "warning", "ok", title, text, detail);
  };
  dialogs.show_info = [interp](const std::string& title, const std::string& text,
                               const std::string& detail) {
    message_box(interp, "info", "ok", title, text, detail);
  };
  dialogs.ask_yes_no = [interp](const std::string& title, const std::string& text) {
    // Any answer other than "yes" gives false.
    return message_box(interp, "question", "yesno", title, text) == "yes";
  };
  return dialogs;
}

}  // namespace ostrivane
