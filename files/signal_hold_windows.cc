// Console events that would end the process wait until no file is being written.
#include <windows.h>

#include <atomic>
#include <mutex>

#include "files/signal_hold.h"

namespace ostrivane {

namespace {

// The number of holds, and whether Ctrl+C or Ctrl+Break came during one.
std::atomic<int> holds{0};
std::atomic<bool> interrupted{false};

BOOL WINAPI on_console_event(DWORD event) {
  if (holds.load() == 0) return FALSE;  // the default: the process ends
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    interrupted = true;
    return TRUE;  // acted on when the last hold ends
  }
  // The console is closing or the user logging off: the system ends the process once this
  // returns, so it returns only when the files being written are done.
  while (holds.load() != 0) ::Sleep(10);
  return FALSE;
}

}  // namespace

void ignore_file_size_signal() {}

SignalHold::SignalHold() {
  static std::once_flag taken;
  std::call_once(taken, [] { ::SetConsoleCtrlHandler(on_console_event, TRUE); });
  holds.fetch_add(1);
}

SignalHold::~SignalHold() {
  if (holds.fetch_sub(1) == 1 && interrupted.exchange(false))
    ::ExitProcess(CONTROL_C_EXIT);  // as Ctrl+C ends a process
}

}  // namespace ostrivane
