// The window icon: the per-user icon file when Tk can use it, otherwise the project's own icon.
#pragma once

#include <tcl.h>

#include <iterator>
#include <span>

namespace ostrivane {

/// Sizes in pixels of the project's icon as compiled into the program, smallest first.
inline constexpr int PROJECT_ICON_SIZES[] = {16, 32, 48, 128};

/// The project's icon as PNG files, one per PROJECT_ICON_SIZES entry (generated at build time
/// from packaging/icons/ostrivane-SIZE.png).
extern const std::span<const unsigned char> PROJECT_ICON_PNGS[std::size(PROJECT_ICON_SIZES)];

/// Gives the main window its icon. First the file "icon.ico" under LOCALAPPDATA (or, when that
/// is not set, ~/AppData/Local) in "Quellmoor/Icon", through wm iconbitmap; when that file is
/// missing or Tk cannot use it (as on X11, which takes no .ico), the project's icon through
/// wm iconphoto, as photo images named "ostrivane_icon_SIZE". Never throws: every failure is
/// ignored and leaves the icon as it was.
void set_window_icon(Tcl_Interp* interp);

}  // namespace ostrivane
