// A double fork: the middle child starts the program and waits for it a few seconds, then
// ends, so the program is adopted by init; a close-on-exec pipe carries an exec failure back to
// the caller, and the middle child's exit status carries the program's.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ui/launch.h"

namespace ostrivane {
namespace {

constexpr std::size_t ERRORS_KEPT = 2000;  // bytes from the end of the program's errors
constexpr long WATCH_STEP_NS = 50'000'000;

void write_errno(int fd, int error) {
  ssize_t ignored = write(fd, &error, sizeof error);
  (void)ignored;
}

[[noreturn]] void fail(const std::string& program, int error) {
  throw LaunchError("could not start " + program + ": " + std::strerror(error));
}

}  // namespace

Launched launch(const std::vector<std::string>& argv) {
  if (argv.empty()) throw LaunchError("no program to start");
  // Everything the children use is prepared here: after fork only async-signal-safe calls.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  Launched launched;
  launched.errors = Fd(memfd_create("ostrivane-launch-errors", MFD_CLOEXEC));
  if (launched.errors.get() < 0) fail(argv[0], errno);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) fail(argv[0], errno);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    const int error = errno;
    close(null);
    fail(argv[0], error);
  }
  const int errors = launched.errors.get();
  launched.watcher = fork();
  if (launched.watcher < 0) {
    const int error = errno;
    close(null);
    close(fds[0]);
    close(fds[1]);
    fail(argv[0], error);
  }
  if (launched.watcher == 0) {
    close(fds[0]);
    const pid_t program = fork();
    if (program < 0) {
      write_errno(fds[1], errno);
      _exit(0);
    }
    if (program == 0) {
      setsid();
      dup2(null, 0);
      dup2(null, 1);
      dup2(errors, 2);  // dup2 clears close-on-exec on the copy
      execvp(args[0], args.data());
      write_errno(fds[1], errno);
      _exit(127);
    }
    close(fds[1]);
    const timespec step{0, WATCH_STEP_NS};
    for (long waited = 0; waited < WATCH_SECONDS * 1'000'000'000L; waited += WATCH_STEP_NS) {
      int status = 0;
      const pid_t ended = waitpid(program, &status, WNOHANG);
      if (ended == program) {
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      }
      if (ended < 0 && errno != EINTR) break;
      nanosleep(&step, nullptr);
    }
    _exit(0);
  }

  close(null);
  close(fds[1]);
  // The pipe closes without data when exec succeeded; otherwise it brings the errno.
  int error = 0;
  ssize_t got = 0;
  do {
    got = read(fds[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(fds[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    while (waitpid(launched.watcher, nullptr, 0) < 0 && errno == EINTR) {
    }
    fail(argv[0], error);
  }
  return launched;
}

std::optional<LaunchEnd> launch_ended(Launched& launched) {
  if (launched.watcher < 0) return LaunchEnd{};
  int status = 0;
  const pid_t ended = waitpid(launched.watcher, &status, WNOHANG);
  if (ended == 0) return std::nullopt;
  launched.watcher = -1;
  LaunchEnd end;
  if (ended < 0) return end;
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const off_t size = lseek(launched.errors.get(), 0, SEEK_END);
  if (size > 0) {
    const off_t from = size > static_cast<off_t>(ERRORS_KEPT) ? size - ERRORS_KEPT : 0;
    end.errors.resize(static_cast<std::size_t>(size - from));
    const ssize_t got = pread(launched.errors.get(), end.errors.data(), end.errors.size(), from);
    end.errors.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  return end;
}

}  // namespace ostrivane
