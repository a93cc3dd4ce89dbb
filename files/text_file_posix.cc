// Reading a file's bytes through a folder descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_bytes.h"
#include "files/file_error.h"

namespace ostrivane {

namespace fs = std::filesystem;

// Anything but a regular file is refused before it is opened, and again after (the name may
// have been replaced in between); O_NONBLOCK keeps even that open from waiting.
std::size_t read_file_bytes(NativeHandle dir, const std::string& file_name, const fs::path& path,
                            ReadBuffer& buffer) {
  const char* name = file_name.c_str();
  struct stat st;
  if (::fstatat(dir, name, &st, 0) != 0) fail("cannot open", path, errno);
  if (!S_ISREG(st.st_mode)) fail("cannot read", path, "not a regular file");
  const Fd file(::openat(dir, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) fail("cannot open", path, errno);
  if (::fstat(file.get(), &st) != 0) fail("cannot read", path, errno);
  if (!S_ISREG(st.st_mode)) fail("cannot read", path, "not a regular file");

  std::size_t size = 0;
  if (!read_to_end(file.get(), buffer.bytes, static_cast<std::size_t>(st.st_size), size)) {
    fail("cannot read", path, errno);
  }
  return size;
}

}  // namespace ostrivane
