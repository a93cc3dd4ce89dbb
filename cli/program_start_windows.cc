// A program's arguments and standard streams on Windows.
#include <windows.h>
// After windows.h, which it needs:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "cli/program_start.h"
#include "files/win32.h"

namespace ostrivane {

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  // CommandLineToArgvW splits the UTF-16 command line and sets count; entry 0 is the program's
  // name, so the loop starts at 1.
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // If splitting fails, the narrow argv is used as it stands, so the arguments then keep the ANSI
  // code page.
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(utf8_of(wide[i]));
  ::LocalFree(wide);
  return args;
}

void use_binary_standard_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace ostrivane
