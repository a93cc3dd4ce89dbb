// The window icon: the per-user icon file when Tk can use it, otherwise the project's own icon.
#include "ui/window_icon.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "files/collect_parts.h"
#include "files/path_info.h"
#include "ui/gui.h"
#include "ui/tcl_call.h"

namespace ostrivane {
namespace {

// The icon under the per-user application-data folder. X11 cannot use an .ico, so there this
// ends in a Tcl error; on Windows Tk takes the file as it is.
bool set_user_icon(Tcl_Interp* interp) {
  try {
    std::string base = environment_variable("LOCALAPPDATA").value_or("");
    if (base.empty()) base = join_path(join_path(home_folder(), "AppData"), "Local");
    const std::string icon = join_path(join_path(join_path(base, "Quellmoor"), "Icon"), "icon.ico");
    if (path_info(icon).kind != PathKind::file) return false;
    tcl_call(interp, {"wm", "iconbitmap", Gui::root, icon});
    return true;
  } catch (...) {
    return false;
  }
}

// Every size goes to the window manager, which picks the one it shows (_NET_WM_ICON on X11).
void set_project_icon(Tcl_Interp* interp) {
  try {
    std::array<std::string, std::size(PROJECT_ICON_SIZES)> names;
    for (std::size_t i = 0; i < names.size(); ++i) {
      names[i] = "ostrivane_icon_" + std::to_string(PROJECT_ICON_SIZES[i]);
      const std::span<const unsigned char> png = PROJECT_ICON_PNGS[i];
      TclObj data(Tcl_NewByteArrayObj(png.data(), static_cast<int>(png.size())));
      tcl_call(interp, {"image", "create", "photo", names[i], "-format", "png", "-data", data});
    }
    static_assert(std::size(PROJECT_ICON_SIZES) == 4);
    tcl_call(interp, {"wm", "iconphoto", Gui::root, names[0], names[1], names[2], names[3]});
  } catch (...) {
  }
}

}  // namespace

void set_window_icon(Tcl_Interp* interp) {
  if (!set_user_icon(interp)) set_project_icon(interp);
}

}  // namespace ostrivane
