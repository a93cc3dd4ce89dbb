// Start failures go to standard error.
#include <cstdio>

#include "ui/start_failure.h"

namespace ostrivane {

const char* const WINDOW_NEEDS =
    " (a graphical display is needed: set DISPLAY or run under xvfb-run)";

void report_start_failure(const std::string& text) {
  std::fprintf(stderr, "ostrivane: %s\n", text.c_str());
}

}  // namespace ostrivane
