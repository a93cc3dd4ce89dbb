// Owned descriptors and reading one to its end.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/fd.h"

namespace ostrivane {

static_assert(CURRENT_FOLDER == AT_FDCWD);
namespace {

// How much more room to make, at least, when a file has grown since its size was taken.
constexpr std::size_t GROW_BY = 64 * 1024;

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

bool read_to_end(int fd, std::string& room, std::size_t expected, std::size_t& size) {
  if (room.size() < expected + 1) room.resize(expected + 1);
  size = 0;
  for (;;) {
    if (size == room.size()) room.resize(room.size() + room.size() / 2 + GROW_BY);
    const ssize_t n = ::read(fd, room.data() + size, room.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    size += static_cast<std::size_t>(n);
  }
}

}  // namespace ostrivane
