// Telling the person who started the window why it could not open.
#pragma once

#include <string>

namespace ostrivane {

/// What the window needs in order to open, said after it could not: " (a graphical display is
/// needed: ...)" where one must be named, "" on Windows.
extern const char* const WINDOW_NEEDS;

/// Writes "ostrivane: TEXT" to standard error; on Windows, where a window program has no
/// console to show it, also in a message box.
void report_start_failure(const std::string& text);

}  // namespace ostrivane
