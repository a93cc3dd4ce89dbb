// An owned file descriptor, and the one loop that reads a descriptor to its end.
#pragma once

#include <cstddef>
#include <string>

namespace ostrivane {

/// An owned file descriptor (-1 when none); closed when destroyed.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  ~Fd();
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

/// Reads fd to its end into room from its first byte, room made at least expected + 1 bytes
/// (one more than the size, so that the read that meets the end needs no more room) and grown
/// by half when a file has grown; room's size is left as the room, and the number of bytes read
/// is stored in size. Retries a read that a signal interrupts. False, with errno set, when a
/// read fails.
bool read_to_end(int fd, std::string& room, std::size_t expected, std::size_t& size);

}  // namespace ostrivane
