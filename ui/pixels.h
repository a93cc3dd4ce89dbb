// Pixel sizes that grow with the screen's resolution, so that nothing is cut on a HiDPI screen.
#pragma once

#include <tcl.h>

namespace ostrivane {

/// How much the window's pixel sizes grow at the resolution Tk draws at (`tk scaling`): 1 up
/// to 96 dpi and a little beyond, then in steps of a quarter (1.5 at 144 dpi, 2 at 192 dpi),
/// so that fonts, which grow with the resolution, keep fitting. Throws TclError if Tk fails.
double pixel_scale(Tcl_Interp* interp);

/// A size given in pixels at 96 dpi, at scale.
inline int scaled(double scale, int pixels) { return static_cast<int>(pixels * scale + 0.5); }

}  // namespace ostrivane
