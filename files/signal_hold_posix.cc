// Signals that would end the process wait until no file is being written.
#include <signal.h>

#include <atomic>
#include <mutex>

#include "files/signal_hold.h"

namespace ostrivane {
namespace {

constexpr int HELD_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The number of holds (times ONE_HOLD) and the first signal held (0: none), in one word, so
// that the handler and the end of the last hold never both miss a signal, and never act on one
// while another thread holds again.
constexpr int ONE_HOLD = 1 << 8;
constexpr int SIGNAL_BITS = ONE_HOLD - 1;
std::atomic<int> state{0};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

// Ends the process as the signal's default action would: with the default action back, the
// signal is sent again and arrives once the handler that runs returns (or at once).
void act_on(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

void on_signal(int signal) {
  int seen = state.load();
  for (;;) {
    if (seen < ONE_HOLD) {
      act_on(signal);  // nothing is being written
      return;
    }
    if ((seen & SIGNAL_BITS) != 0) return;  // the first one held is acted on
    if (state.compare_exchange_weak(seen, seen | signal)) return;
  }
}

void take_over_signals() {
  for (const int signal : HELD_SIGNALS) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
        (current.sa_flags & SA_SIGINFO) != 0) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace

void ignore_file_size_signal() { ::signal(SIGXFSZ, SIG_IGN); }

SignalHold::SignalHold() {
  static std::once_flag taken;
  std::call_once(taken, take_over_signals);
  state.fetch_add(ONE_HOLD);
}

SignalHold::~SignalHold() {
  int seen = state.load();
  for (;;) {
    const int left = seen - ONE_HOLD;
    // The last hold takes the signal held with it and acts on it.
    const int next = left < ONE_HOLD ? 0 : left;
    if (state.compare_exchange_weak(seen, next)) {
      if (left < ONE_HOLD && left != 0) act_on(left);
      return;
    }
  }
}

}  // namespace ostrivane
