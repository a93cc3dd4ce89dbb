// The window's colours, and the palette for the states of its widgets (hover, focus, ...).
#pragma once

#include <tcl.h>

namespace ostrivane {

inline constexpr const char* BG = "#202020";         // window, labels, check box, table frame
inline constexpr const char* FG = "#e0e0e0";         // text of every widget
inline constexpr const char* ENTRY_BG = "#2b2b2b";   // entry, table, selected check box
inline constexpr const char* BTN = "#3a3a3a";        // buttons, table headings
inline constexpr const char* STATUS_FG = "#a0a0a0";  // the status line
inline constexpr const char* FIXABLE_FG = "#7CFC00";
inline constexpr const char* REVIEW_FG = "#FFA500";
inline constexpr const char* READ_ERROR_FG = "#FF6347";

inline constexpr const char* ACTIVE_BG = "#4a4a4a";    // a button under the pointer or pressed
inline constexpr const char* PRESSED_BG = "#555555";   // a scroll bar's thumb while dragged
inline constexpr const char* DISABLED_FG = "#7a7a7a";  // text of a disabled widget
inline constexpr const char* FOCUS_RING = "#6f9fd8";   // the ring round the focused widget
inline constexpr const char* SELECT_BG = "#4a6984";    // selected text, as clam's table rows
inline constexpr const char* SELECT_FG = "#ffffff";

/// Gives the classic widgets made from now on (buttons, check boxes, entries, menus, text
/// boxes) the palette for their hover, pressed, focus, disabled and selection states through
/// Tk's option database; settings given when a widget is made still win. Call before making
/// widgets. Throws TclError if Tk refuses a setting.
void apply_widget_palette(Tcl_Interp* interp);

/// Styles the current ttk theme's scroll bars and table headings in the palette, for every
/// state. Call after choosing the theme. Throws TclError if Tk refuses a setting.
void apply_theme_palette(Tcl_Interp* interp);

}  // namespace ostrivane
