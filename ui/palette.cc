// The palette of widget states: Tk's option database for classic widgets, ttk styles for the
// scroll bars and headings.
#include "ui/palette.h"

#include "ui/tcl_call.h"

namespace ostrivane {

void apply_widget_palette(Tcl_Interp* interp) {
  struct Option {
    const char* pattern;
    const char* value;
  };
  // Only the main window's own widgets: Tk's dialogs are children of "." too, but they are
  // themed (ttk) widgets, which the option database does not reach.
  static constexpr Option options[] = {
      {"*Button.activeBackground", ACTIVE_BG},
      {"*Button.activeForeground", FG},
      {"*Button.disabledForeground", DISABLED_FG},
      {"*Button.highlightBackground", BG},
      {"*Button.highlightColor", FOCUS_RING},
      {"*Checkbutton.disabledForeground", DISABLED_FG},
      {"*Checkbutton.highlightBackground", BG},
      {"*Checkbutton.highlightColor", FOCUS_RING},
      {"*Entry.highlightBackground", BG},
      {"*Entry.highlightColor", FOCUS_RING},
      {"*Entry.selectBackground", SELECT_BG},
      {"*Entry.selectForeground", SELECT_FG},
      {"*Entry.disabledBackground", BG},
      {"*Entry.disabledForeground", DISABLED_FG},
      {"*Entry.readonlyBackground", BG},
      {"*Text.highlightBackground", BG},
      {"*Text.highlightColor", FOCUS_RING},
      {"*Text.selectBackground", SELECT_BG},
      {"*Text.selectForeground", SELECT_FG},
      {"*Text.inactiveSelectBackground", SELECT_BG},
      {"*Menu.background", BTN},
      {"*Menu.foreground", FG},
      {"*Menu.activeBackground", ACTIVE_BG},
      {"*Menu.activeForeground", FG},
      {"*Menu.disabledForeground", DISABLED_FG},
      {"*Menu.relief", "flat"},
  };
  for (const Option& option : options) {
    tcl_call(interp, {"option", "add", option.pattern, option.value});
  }
}

void apply_theme_palette(Tcl_Interp* interp) {
  // clam draws its scroll bars light grey; here the thumb is a button, the trough the frame.
  tcl_call(interp, {"ttk::style", "configure", "TScrollbar", "-background", BTN, "-troughcolor", BG,
                    "-bordercolor", BG, "-lightcolor", BTN, "-darkcolor", BTN, "-arrowcolor", FG,
                    "-gripcount", 0});
  tcl_call(interp, {"ttk::style",
                    "map",
                    "TScrollbar",
                    "-background",
                    {"pressed", PRESSED_BG, "active", ACTIVE_BG},
                    "-arrowcolor",
                    {"disabled", DISABLED_FG}});
  // The table's frame and the headings' edges: clam draws them light.
  tcl_call(interp, {"ttk::style", "configure", "Treeview", "-bordercolor", BTN, "-lightcolor",
                    ENTRY_BG, "-darkcolor", ENTRY_BG});
  tcl_call(interp, {"ttk::style", "configure", "Treeview.Heading", "-bordercolor", BG,
                    "-lightcolor", BTN, "-darkcolor", BTN});
  // Headings are buttons now (they sort): hovering keeps them dark.
  tcl_call(interp, {"ttk::style",
                    "map",
                    "Treeview.Heading",
                    "-background",
                    {"pressed", PRESSED_BG, "active", ACTIVE_BG}});
}

}  // namespace ostrivane
