// Signals that end a process wait for the file being written, then act.
#include "files/signal_hold.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace ostrivane {
namespace {

// What a child running body wrote to its pipe, and the signal that ended it (0: none).
struct ChildEnd {
  std::string said;
  int signal = 0;
};

ChildEnd run_child(const std::function<void(int out)>& body) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(pipe_fds[0]);
    body(pipe_fds[1]);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  ChildEnd end;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    end.said.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

void say(int out, const char* text) {
  if (::write(out, text, std::char_traits<char>::length(text)) < 0) ::_exit(3);
}

TEST(SignalHold, ASignalWaitsForTheLastHoldThenActs) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const ChildEnd end = run_child([&](int out) {
      {
        const SignalHold outer;
        {
          const SignalHold inner;
          ::raise(signal);
          say(out, "held ");
        }
        say(out, "still held ");
      }
      say(out, "not reached");
    });
    EXPECT_EQ(end.said, "held still held ") << strsignal(signal);
    EXPECT_EQ(end.signal, signal) << strsignal(signal);
  }
  // Outside a hold a signal acts at once.
  const ChildEnd outside = run_child([](int out) {
    { const SignalHold hold; }
    ::raise(SIGINT);
    say(out, "not reached");
  });
  EXPECT_EQ(outside.said, "");
  EXPECT_EQ(outside.signal, SIGINT);
}

// A write to a closed pipe fails with EPIPE while a file is being written; the process ends
// once it is.
TEST(SignalHold, AClosedPipeFailsTheWriteAndEndsTheProcessAfterTheHold) {
  const ChildEnd end = run_child([](int out) {
    int closed[2];
    if (::pipe(closed) != 0) ::_exit(2);
    ::close(closed[0]);
    {
      const SignalHold hold;
      const bool epipe = ::write(closed[1], "x", 1) < 0 && errno == EPIPE;
      say(out, epipe ? "EPIPE " : "no EPIPE ");
    }
    say(out, "not reached");
  });
  EXPECT_EQ(end.said, "EPIPE ");
  EXPECT_EQ(end.signal, SIGPIPE);
}

}  // namespace
}  // namespace ostrivane
