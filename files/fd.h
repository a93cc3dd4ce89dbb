// An owned file descriptor (a handle on Windows), and the one loop that reads one to its end.
#pragma once

#include <cstddef>
#include <string>

namespace ostrivane {

#ifdef _WIN32
using NativeHandle = void*;  // a HANDLE
inline constexpr NativeHandle NO_HANDLE = nullptr;
/// Names relative to it are looked up from the current folder, by path.
inline constexpr NativeHandle CURRENT_FOLDER = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle NO_HANDLE = -1;
inline constexpr NativeHandle CURRENT_FOLDER = -100;  // AT_FDCWD
#endif

/// An owned file descriptor or handle (NO_HANDLE when none); closed when destroyed.
class Fd {
 public:
  Fd() = default;
  explicit Fd(NativeHandle fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  ~Fd();
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  NativeHandle get() const { return fd_; }
  NativeHandle release() {
    const NativeHandle fd = fd_;
    fd_ = NO_HANDLE;
    return fd;
  }

 private:
  NativeHandle fd_ = NO_HANDLE;
};

/// Reads fd to its end into room from its first byte, room made at least expected + 1 bytes
/// (one more than the size, so that the read that meets the end needs no more room) and grown
/// by half when a file has grown; room's size is left as the room, and the number of bytes read
/// is stored in size. Retries a read that a signal interrupts. False, with errno set, when a
/// read fails.
bool read_to_end(NativeHandle fd, std::string& room, std::size_t expected, std::size_t& size);

}  // namespace ostrivane
