// Start failures go to standard error and, since a window program has no console, to a
// message box.
#include <windows.h>

#include <cstdio>

#include "files/win32.h"
#include "ui/start_failure.h"

namespace ostrivane {

const char* const WINDOW_NEEDS = "";

void report_start_failure(const std::string& text) {
  std::fprintf(stderr, "ostrivane: %s\n", text.c_str());
  ::MessageBoxW(nullptr, wide_of(text).c_str(), L"Ostrivane", MB_OK | MB_ICONERROR);
}

}  // namespace ostrivane
