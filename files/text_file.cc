// Reading source files as text (without ever blocking on a FIFO or device) and writing them.
#include "files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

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

// All bytes of the regular file name in the folder dir, named path in messages, read into the
// buffer's room; returns their number. Anything else is refused before it is opened, and again
// after (the name may have been replaced in between); O_NONBLOCK keeps even that open from
// waiting.
std::size_t read_file_bytes(int dir, const char* name, const fs::path& path, ReadBuffer& buffer) {
  struct stat st;
  if (::fstatat(dir, name, &st, 0) != 0) fail("cannot open", path, errno_text(errno));
  if (!S_ISREG(st.st_mode)) fail("cannot read", path, "not a regular file");
  const Fd file{::openat(dir, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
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

SourceView read_text_file_at(int dir, const std::string& name, const fs::path& shown,
                             ReadBuffer& buffer) {
  const std::size_t size = read_file_bytes(dir, name.c_str(), shown, buffer);
  std::string& text = buffer.bytes;
  try {
    buffer.encoding = source_encoding(std::string_view(text.data(), size));
    if (!buffer.encoding.utf8) {
      buffer.decoded = decode_source(std::string_view(text.data(), size), buffer.encoding);
      return {buffer.decoded.data(),
              translate_line_ends(buffer.decoded.data(), buffer.decoded.size())};
    }
  } catch (const EncodingError& e) {
    fail("cannot read", shown, e.what());
  }
  return {text.data(), translate_line_ends(text.data(), size)};
}

SourceView read_text_file(const fs::path& path, ReadBuffer& buffer) {
  return read_text_file_at(AT_FDCWD, path.native(), path, buffer);
}

TextFile read_text_file_at(int dir, const std::string& name, const fs::path& shown) {
  ReadBuffer buffer;
  const std::size_t size = read_text_file_at(dir, name, shown, buffer).size();
  std::string& text = buffer.encoding.utf8 ? buffer.bytes : buffer.decoded;
  text.resize(size);  // the text is the buffer: no copy
  return TextFile{std::move(text)};
}

TextFile read_text_file(const fs::path& path) {
  return read_text_file_at(AT_FDCWD, path.native(), path);
}

void write_text_file(const fs::path& path, SourceView text, LinkMode links,
                     std::optional<unsigned> mode) {
  write_file_atomically(path, text, links, mode);
}

namespace {

// True for a code point that could forge output or drive a terminal: C0 and C1 controls, DEL,
// the bidirectional controls, the line and paragraph separators, and the backslash and double
// quote that the quoted form gives a meaning.
bool is_unsafe_code_point(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x61C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 ||
         c == 0x2029 || c == U'\\' || c == U'"';
}

// The length of the character at name[i] and whether it needs escaping; an invalid byte has
// length 1 and needs it.
std::pair<std::size_t, bool> char_at(std::string_view name, std::size_t i) {
  const std::size_t length = utf8_length_at(name, i);
  if (length == 0) return {1, true};
  return {length, is_unsafe_code_point(utf8_code_point_at(name, i, length))};
}

void append_escaped_byte(std::string& out, unsigned char b) {
  static constexpr std::string_view NAMED = "abtnvfr";
  if (b >= 7 && b <= 13) {
    out += '\\';
    out += NAMED[b - 7];
  } else if (b == '\\' || b == '"') {
    out += '\\';
    out += static_cast<char>(b);
  } else {
    out += '\\';
    out += static_cast<char>('0' + (b >> 6));
    out += static_cast<char>('0' + ((b >> 3) & 7));
    out += static_cast<char>('0' + (b & 7));
  }
}

}  // namespace

std::string quote_name(std::string_view name) {
  bool needs_quotes = false;
  for (std::size_t i = 0; i < name.size() && !needs_quotes;) {
    const auto [length, unsafe] = char_at(name, i);
    needs_quotes = unsafe;
    i += length;
  }
  if (!needs_quotes) return std::string(name);
  std::string out = "\"";
  for (std::size_t i = 0; i < name.size();) {
    const auto [length, unsafe] = char_at(name, i);
    if (unsafe) {
      for (std::size_t k = 0; k < length; ++k) {
        append_escaped_byte(out, static_cast<unsigned char>(name[i + k]));
      }
    } else {
      out.append(name, i, length);
    }
    i += length;
  }
  out += '"';
  return out;
}

std::string display_path(const fs::path& path) { return quote_name(path.native()); }

}  // namespace ostrivane
