// Starting a program with CreateProcessW (or a file by its association), its standard error
// going to a temporary file, and watching its first seconds through its process handle.
#include <windows.h>
// After windows.h, which it needs:
#include <shellapi.h>

#include <algorithm>

#include "files/win32.h"
#include "ui/editor_command.h"
#include "ui/launch.h"

namespace ostrivane {
namespace {

constexpr std::size_t ERRORS_KEPT = 2000;  // bytes from the end of the program's errors

[[noreturn]] void fail(const std::string& program, DWORD error) {
  throw LaunchError("could not start " + program + ": " + system_error_text(error));
}

// One argument as the C runtime's parser reads it back: quoted when it holds a blank or a
// quote, with the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// A temporary file that the program's standard error goes to, removed when closed.
Fd errors_file(SECURITY_ATTRIBUTES& inherit) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH + 1, folder) == 0 ||
      ::GetTempFileNameW(folder, L"ost", 0, name) == 0) {
    return Fd();
  }
  const HANDLE file = ::CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  return Fd(file == INVALID_HANDLE_VALUE ? NO_HANDLE : file);
}

}  // namespace

Launched launch(const std::vector<std::string>& argv) {
  if (argv.empty()) throw LaunchError("no program to start");
  Launched launched;
  launched.started = ::GetTickCount64();
  if (argv[0] == SYSTEM_OPENER && argv.size() == 2) {
    const std::wstring file = wide_of(argv[1]);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) fail(argv[1], ::GetLastError());
    launched.process = Fd(info.hProcess);  // none when an open program took the file
    return launched;
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  launched.errors = errors_file(inherit);
  const HANDLE null =
      ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
  const Fd null_owner(null == INVALID_HANDLE_VALUE ? NO_HANDLE : null);
  std::wstring command_line;
  for (const std::string& arg : argv) {
    if (!command_line.empty()) command_line += L' ';
    command_line += quoted(wide_of(arg));
  }
  std::wstring program = wide_of(argv[0]);
  wchar_t found[MAX_PATH];
  if (::SearchPathW(nullptr, program.c_str(), L".exe", MAX_PATH, found, nullptr) > 0) {
    program = found;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_owner.get();
  startup.hStdOutput = null_owner.get();
  startup.hStdError = launched.errors.get() != NO_HANDLE ? launched.errors.get() : null_owner.get();
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                        &startup, &process)) {
    fail(argv[0], ::GetLastError());
  }
  ::CloseHandle(process.hThread);
  launched.process = Fd(process.hProcess);
  return launched;
}

std::optional<LaunchEnd> launch_ended(Launched& launched) {
  if (launched.process.get() == NO_HANDLE) return LaunchEnd{};
  const bool running = ::WaitForSingleObject(launched.process.get(), 0) == WAIT_TIMEOUT;
  if (running && ::GetTickCount64() - launched.started < WATCH_SECONDS * 1000u) {
    return std::nullopt;
  }
  LaunchEnd end;
  DWORD code = 0;
  if (!running && ::GetExitCodeProcess(launched.process.get(), &code)) {
    end.status = static_cast<int>(code);
  }
  launched.process = Fd();
  if (launched.errors.get() != NO_HANDLE) {
    LARGE_INTEGER size{};
    ::GetFileSizeEx(launched.errors.get(), &size);
    const auto kept = static_cast<std::size_t>(
        std::min<LONGLONG>(size.QuadPart, static_cast<LONGLONG>(ERRORS_KEPT)));
    LARGE_INTEGER from{};
    from.QuadPart = size.QuadPart - static_cast<LONGLONG>(kept);
    end.errors.resize(kept);
    DWORD got = 0;
    if (!::SetFilePointerEx(launched.errors.get(), from, nullptr, FILE_BEGIN) ||
        !::ReadFile(launched.errors.get(), end.errors.data(), static_cast<DWORD>(kept), &got,
                    nullptr)) {
      got = 0;
    }
    end.errors.resize(got);
  }
  return end;
}

}  // namespace ostrivane
