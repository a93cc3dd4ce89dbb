// Tcl commands that call back into the window's C++ handlers.
#pragma once

#include <tcl.h>

#include <span>

#include "ui/gui.h"
#include "ui/tcl_call.h"

namespace ostrivane {

/// The arguments a Tcl command was called with, after its name.
using CommandArgs = std::span<Tcl_Obj* const>;

/// After a handler: when the window was closed while it ran its work, the window goes now,
/// which ends the event loop.
inline void close_if_asked(Gui& gui) {
  if (!gui.close_asked) return;
  try {
    if (tcl_call_text(gui.interp, {"winfo", "exists", Gui::root}) == "1") {
      tcl_call(gui.interp, {"destroy", Gui::root});
    }
  } catch (...) {
  }
}

/// The command procedure of a handler. While a Scan or Fix runs, every handler does nothing.
/// Nothing a handler throws may unwind through Tcl, and returning an error would open Tk's
/// background-error dialog: a failing handler simply ends.
template <void (*Handler)(Gui&)>
int run_handler(ClientData data, Tcl_Interp*, int, Tcl_Obj* const[]) {
  Gui& gui = *static_cast<Gui*>(data);
  if (gui.working) return TCL_OK;
  try {
    Handler(gui);
  } catch (...) {
  }
  close_if_asked(gui);
  return TCL_OK;
}

/// run_handler for a handler that takes the command's arguments.
template <void (*Handler)(Gui&, CommandArgs)>
int run_handler_with_args(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
  Gui& gui = *static_cast<Gui*>(data);
  if (gui.working) return TCL_OK;
  try {
    Handler(gui, CommandArgs(objv + 1, static_cast<std::size_t>(objc - 1)));
  } catch (...) {
  }
  close_if_asked(gui);
  return TCL_OK;
}

/// run_handler for a handler that may run while a Scan or Fix runs too (it reads and changes
/// only what the window's own thread owns).
template <void (*Handler)(Gui&)>
int run_any_time(ClientData data, Tcl_Interp*, int, Tcl_Obj* const[]) {
  try {
    Handler(*static_cast<Gui*>(data));
  } catch (...) {
  }
  return TCL_OK;
}

/// Registers a handler as the Tcl command name, bound to gui.
inline void register_command(Gui& gui, const char* name, Tcl_ObjCmdProc* procedure) {
  Tcl_CreateObjCommand(gui.interp, name, procedure, &gui, nullptr);
}

}  // namespace ostrivane
