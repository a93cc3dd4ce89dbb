// Owned handles and reading one to its end.
#include <windows.h>

#include "files/fd.h"

namespace ostrivane {

namespace {

// How much more room to make, at least, when a file has grown since its size was taken.
constexpr std::size_t GROW_BY = 64 * 1024;
// The most one ReadFile call is asked for.
constexpr std::size_t LONGEST_READ = 1u << 30;

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ != NO_HANDLE) ::CloseHandle(fd_);
    fd_ = other.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ != NO_HANDLE) ::CloseHandle(fd_);
}

bool read_to_end(NativeHandle fd, std::string& room, std::size_t expected, std::size_t& size) {
  if (room.size() < expected + 1) room.resize(expected + 1);
  size = 0;
  for (;;) {
    if (size == room.size()) room.resize(room.size() + room.size() / 2 + GROW_BY);
    DWORD got = 0;
    const auto asked = static_cast<DWORD>(std::min(room.size() - size, LONGEST_READ));
    if (!::ReadFile(fd, room.data() + size, asked, &got, nullptr)) return false;
    if (got == 0) return true;
    size += got;
  }
}

}  // namespace ostrivane
