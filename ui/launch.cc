// A double fork: the middle child starts the program and ends at once, so the program is
// adopted by init; a close-on-exec pipe carries an exec failure back to the caller.
#include "ui/launch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ostrivane {
namespace {

void write_errno(int fd, int error) {
  ssize_t ignored = write(fd, &error, sizeof error);
  (void)ignored;
}

}  // namespace

void launch_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) throw LaunchError("no program to start");
  // Everything the children use is prepared here: after fork only async-signal-safe calls.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    throw LaunchError("could not start " + argv[0] + ": " + std::strerror(errno));
  }
  const pid_t middle = fork();
  if (middle < 0) {
    const int error = errno;
    close(fds[0]);
    close(fds[1]);
    throw LaunchError("could not start " + argv[0] + ": " + std::strerror(error));
  }
  if (middle == 0) {
    close(fds[0]);
    const pid_t program = fork();
    if (program < 0) {
      write_errno(fds[1], errno);
      _exit(1);
    }
    if (program == 0) {
      setsid();
      execvp(args[0], args.data());
      write_errno(fds[1], errno);
      _exit(127);
    }
    _exit(0);
  }

  close(fds[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without data when exec succeeded; otherwise it brings the errno.
  int error = 0;
  ssize_t got = 0;
  do {
    got = read(fds[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(fds[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    throw LaunchError("could not start " + argv[0] + ": " + std::strerror(error));
  }
}

}  // namespace ostrivane
