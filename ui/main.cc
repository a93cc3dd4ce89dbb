// The ostrivane program: opens the main window and runs Tk's event loop until it is closed.
#include <cstdio>
#include <exception>

#include <tk.h>

#include "ui/dialogs.h"
#include "ui/gui.h"
#include "ui/tcl_call.h"

int main(int, char** argv) {
  // Before anything else: sets up Tcl's encodings. File names are UTF-8 whatever the locale.
  Tcl_FindExecutable(argv[0]);
  Tcl_SetSystemEncoding(nullptr, "utf-8");

  int status = 0;
  {
    ostrivane::InterpPtr interp;
    try {
      interp = ostrivane::create_tk_interp();
    } catch (const ostrivane::TkStartError& error) {
      std::fprintf(stderr,
                   "ostrivane: cannot open the window: %s (a graphical display is needed: set "
                   "DISPLAY or run under xvfb-run)\n",
                   error.what());
      status = 1;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "ostrivane: cannot start Tcl: %s\n", error.what());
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
        std::fprintf(stderr, "ostrivane: cannot build the window: %s\n", error.what());
        status = 1;
      }
      interp.reset();
    }
  }
  Tcl_Finalize();
  return status;
}
