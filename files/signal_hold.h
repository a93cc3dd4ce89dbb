// Holding the signals that end a process while a file is being written, so that no file is
// left half written by Ctrl+C, a closed pipe or a hang-up.
#pragma once

namespace ostrivane {

/// While any SignalHold exists (on any thread), SIGINT, SIGTERM, SIGHUP and SIGPIPE do not end
/// the process: the first one that arrives is remembered and acted on (its default action)
/// when the last hold ends. Outside holds they act as before. Only signals whose action is the
/// default are taken over (one a program ignores or handles stays its own); this happens once,
/// at the first hold. A SIGPIPE held this way lets the write that caused it fail with EPIPE.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
};

/// Lets a write past the file size limit fail with an error instead of ending the process
/// (SIGXFSZ; nothing to do on Windows). Called before every repair, not once per process: a
/// child forked after an earlier repair may have put the default action back.
void ignore_file_size_signal();

}  // namespace ostrivane
