// The window's pixel scale from Tk's scaling (pixels per point).
#include "ui/pixels.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/tcl_call.h"

namespace ostrivane {

double pixel_scale(Tcl_Interp* interp) {
  constexpr double POINTS_AT_96_DPI = 96.0 / 72.0;  // pixels per point at 96 dpi
  const double pixels_per_point = std::stod(tcl_call_text(interp, {"tk", "scaling"}));
  return std::max(1.0, std::round(pixels_per_point / POINTS_AT_96_DPI * 4.0) / 4.0);
}

}  // namespace ostrivane
