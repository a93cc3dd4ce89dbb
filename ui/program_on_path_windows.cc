// Finding a program in the folders of PATH.
#include <windows.h>

#include "files/win32.h"
#include "ui/editor_command.h"

namespace ostrivane {

bool program_on_path(const std::string& name) {
  wchar_t found[MAX_PATH];
  return ::SearchPathW(nullptr, wide_of(name).c_str(), L".exe", MAX_PATH, found, nullptr) > 0;
}

}  // namespace ostrivane
