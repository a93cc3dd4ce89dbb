// The ostrivane program: opens the main window and runs Tk's event loop until it is closed.
#include <tk.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "ui/dialogs.h"
#include "ui/gui.h"
#include "ui/start_failure.h"
#include "ui/tcl_call.h"

namespace {

constexpr const char* HELP_TEXT =
    "Usage: ostrivane [--help] [--version]\n"
    "\n"
    "Opens the Ostrivane window. Type or browse to a folder of Python files and press Scan:\n"
    "every triple-quoted string literal that needs an r prefix is listed as fixable (the\n"
    "prefix can be added for you) or review (a person must look), and every file that cannot\n"
    "be read as read-error. Fix All Fixable adds the r prefixes, keeping the old text of each\n"
    "rewritten file beside it in FILE.bak.\n"
    "\n"
    "Options:\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Other arguments are ignored. The window needs a graphical display (DISPLAY); for scripts\n"
    "and CI jobs use ostrivane-cli.\n";

// Prints text to standard output; 0 when it was written, 1 (after a message) when not.
int print_and_exit_status(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "ostrivane: cannot write to standard output\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version are answered before Tcl or Tk starts, so they need no display. The
  // first of them wins; any other argument is ignored.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      return print_and_exit_status("ostrivane " OSTRIVANE_VERSION "\n");
    }
    if (std::strcmp(argv[i], "--help") == 0) return print_and_exit_status(HELP_TEXT);
  }

  // Before anything else: sets up Tcl's encodings. File names are UTF-8 whatever the locale.
  Tcl_FindExecutable(argv[0]);
  Tcl_SetSystemEncoding(nullptr, "utf-8");

  int status = 0;
  {
    ostrivane::InterpPtr interp;
    try {
      interp = ostrivane::create_tk_interp();
    } catch (const ostrivane::TkStartError& error) {
      ostrivane::report_start_failure(std::string("cannot open the window: ") + error.what() +
                                      ostrivane::WINDOW_NEEDS);
      status = 1;
    } catch (const std::exception& error) {
      ostrivane::report_start_failure(std::string("cannot start Tcl: ") + error.what());
      status = 1;
    }
    if (interp) {
      ostrivane::Gui gui;
      gui.interp = interp.get();
      gui.dialogs = ostrivane::tk_dialogs(interp.get());
      try {
        ostrivane::build_gui(gui);
        Tk_MainLoop();  // returns when the main window has been destroyed
      } catch (const std::exception& error) {
        ostrivane::report_start_failure(std::string("cannot build the window: ") + error.what());
        status = 1;
      }
      interp.reset();
    }
  }
  Tcl_Finalize();
  return status;
}
