// Tcl commands that call back into the window's C++ handlers.
#pragma once

#include <tcl.h>

#include <span>

#include "ui/gui.h"

namespace ostrivane {

/// The arguments a Tcl command was called with, after its name.
using CommandArgs = std::span<Tcl_Obj* const>;

/// The command procedure of a handler. Nothing a handler throws may unwind through Tcl, and
/// returning an error would open Tk's background-error dialog: a failing handler simply ends.
template <void (*Handler)(Gui&)>
int run_handler(ClientData data, Tcl_Interp*, int, Tcl_Obj* const[]) {
  try {
    Handler(*static_cast<Gui*>(data));
  } catch (...) {
  }
  return TCL_OK;
}

/// run_handler for a handler that takes the command's arguments.
template <void (*Handler)(Gui&, CommandArgs)>
int run_handler_with_args(ClientData data, Tcl_Interp*, int objc, Tcl_Obj* const objv[]) {
  try {
    Handler(*static_cast<Gui*>(data), CommandArgs(objv + 1, static_cast<std::size_t>(objc - 1)));
  } catch (...) {
  }
  return TCL_OK;
}

/// Registers a handler as the Tcl command name, bound to gui.
inline void register_command(Gui& gui, const char* name, Tcl_ObjCmdProc* procedure) {
  Tcl_CreateObjCommand(gui.interp, name, procedure, &gui, nullptr);
}

}  // namespace ostrivane
