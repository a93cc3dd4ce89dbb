// Reading source files as text (without ever blocking on a FIFO or device) and writing them.
#include "files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "analysis/utf8.h"
#include "files/atomic_write.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;

// How much more room to make when a file has grown since its size was taken.
constexpr std::size_t GROW_BY = 64 * 1024;

[[noreturn]] void fail(const char* what, const fs::path& path, const std::string& why) {
  throw FileError(std::string(what) + " " + display_path(path) + ": " + why);
}

struct Fd {
  int fd;
  ~Fd() { ::close(fd); }
};

// All bytes of a regular file, read into the buffer's room; returns their number. Anything
// else is refused before it is opened, and again after (the name may have been replaced in
// between); O_NONBLOCK keeps even that open from waiting.
std::size_t read_file_bytes(const fs::path& path, ReadBuffer& buffer) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) fail("cannot open", path, errno_text(errno));
  if (!S_ISREG(st.st_mode)) fail("cannot read", path, "not a regular file");
  const Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) fail("cannot open", path, errno_text(errno));
  if (::fstat(file.fd, &st) != 0) fail("cannot read", path, errno_text(errno));
  if (!S_ISREG(st.st_mode)) fail("cannot read", path, "not a regular file");

  std::string& room = buffer.bytes;
  // One byte more than the size so that the read that meets the end needs no more room.
  const std::size_t expected = static_cast<std::size_t>(st.st_size) + 1;
  if (room.size() < expected) room.resize(expected);
  std::size_t size = 0;
  for (;;) {
    if (size == room.size()) room.resize(room.size() + room.size() / 2 + GROW_BY);
    const ssize_t n = ::read(file.fd, room.data() + size, room.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot read", path, errno_text(errno));
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  return size;
}

}  // namespace

SourceView read_text_file(const fs::path& path, ReadBuffer& buffer) {
  const std::size_t size = read_file_bytes(path, buffer);
  return {buffer.bytes.data(), translate_line_ends(buffer.bytes.data(), size)};
}

TextFile read_text_file(const fs::path& path) {
  ReadBuffer buffer;
  const std::size_t size = read_text_file(path, buffer).size();
  buffer.bytes.resize(size);  // the text is the buffer: no copy
  return TextFile{std::move(buffer.bytes)};
}

void write_text_file(const fs::path& path, SourceView text, LinkMode links,
                     std::optional<unsigned> mode) {
  write_file_atomically(path, text, links, mode);
}

std::string display_path(const fs::path& path) { return sanitize_utf8(path.native()); }

}  // namespace ostrivane
