// Reading source files as text (without ever blocking on a FIFO or device) and writing them.
#include "files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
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

// A byte buffer that the reads fill, left uninitialised before them.
struct Bytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;

  void reserve(std::size_t wanted) {
    std::unique_ptr<char[]> bigger(new char[wanted]);
    if (size > 0) std::memcpy(bigger.get(), data.get(), size);
    data = std::move(bigger);
    capacity = wanted;
  }
  std::string_view view() const { return {data.get(), size}; }
};

// All bytes of a regular file. Anything else is refused before it is opened, and again after
// (the name may have been replaced in between); O_NONBLOCK keeps even that open from waiting.
Bytes read_file_bytes(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) fail("cannot open", path, errno_text(errno));
  if (!S_ISREG(st.st_mode)) fail("cannot read", path, "not a regular file");
  const Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) fail("cannot open", path, errno_text(errno));
  if (::fstat(file.fd, &st) != 0) fail("cannot read", path, errno_text(errno));
  if (!S_ISREG(st.st_mode)) fail("cannot read", path, "not a regular file");

  Bytes bytes;
  // One byte more than the size so that the read that meets the end needs no second buffer.
  bytes.reserve(static_cast<std::size_t>(st.st_size) + 1);
  for (;;) {
    if (bytes.size == bytes.capacity) bytes.reserve(bytes.capacity + bytes.capacity / 2 + GROW_BY);
    const ssize_t n = ::read(file.fd, bytes.data.get() + bytes.size, bytes.capacity - bytes.size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot read", path, errno_text(errno));
    }
    if (n == 0) break;
    bytes.size += static_cast<std::size_t>(n);
  }
  return bytes;
}

// CR LF and lone CR become LF, in place; returns the new size. CR is never part of a
// multi-byte UTF-8 sequence, so doing this on the bytes gives the same text as doing it after
// decoding.
std::size_t translate_line_ends(char* const begin, std::size_t size) {
  char* const end = begin + size;
  char* in = static_cast<char*>(std::memchr(begin, '\r', size));
  if (in == nullptr) return size;
  char* out = in;
  while (in != end) {
    if (*in == '\r') {
      *out++ = '\n';
      ++in;
      if (in != end && *in == '\n') ++in;
    } else {
      *out++ = *in++;
    }
  }
  return static_cast<std::size_t>(out - begin);
}

}  // namespace

TextFile read_text_file(const fs::path& path) {
  Bytes bytes = read_file_bytes(path);
  bytes.size = translate_line_ends(bytes.data.get(), bytes.size);
  DecodedText decoded = decode_utf8(bytes.view());
  return TextFile{std::move(decoded.text), decoded.valid};
}

TextFile decode_source(std::string_view bytes) {
  if (bytes.find('\r') == std::string_view::npos) {
    DecodedText decoded = decode_utf8(bytes);
    return TextFile{std::move(decoded.text), decoded.valid};
  }
  std::string copy(bytes);
  copy.resize(translate_line_ends(copy.data(), copy.size()));
  DecodedText decoded = decode_utf8(copy);
  return TextFile{std::move(decoded.text), decoded.valid};
}

void write_text_file(const fs::path& path, SourceView text, LinkMode links,
                     std::optional<unsigned> mode) {
  write_file_atomically(path, encode_utf8(text), links, mode);
}

std::string display_path(const fs::path& path) { return sanitize_utf8(path.native()); }

}  // namespace ostrivane
