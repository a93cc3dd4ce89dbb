// Reading source files as text (without ever blocking on a FIFO or device) and writing them.
#include "files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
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
