// Reading source files as text (without ever blocking on a FIFO or device) and writing them.
#include "files/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "files/fd.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;

// All bytes of the regular file name in the folder dir, named path in messages, read into the
// buffer's room; returns their number. Anything else is refused before it is opened, and again
// after (the name may have been replaced in between); O_NONBLOCK keeps even that open from
// waiting.
std::size_t read_file_bytes(int dir, const char* name, const fs::path& path, ReadBuffer& buffer) {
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

}  // namespace

SourceView text_in_buffer(std::size_t size, ReadBuffer& buffer) {
  char* bytes = buffer.bytes.data();
  buffer.encoding = source_encoding(std::string_view(bytes, size));
  if (!buffer.encoding.utf8) {
    buffer.decoded = decode_source(std::string_view(bytes, size), buffer.encoding);
    return {buffer.decoded.data(),
            translate_line_ends(buffer.decoded.data(), buffer.decoded.size())};
  }
  return {bytes, translate_line_ends(bytes, size)};
}

SourceView read_text_file_at(int dir, const std::string& name, const fs::path& shown,
                             ReadBuffer& buffer) {
  const std::size_t size = read_file_bytes(dir, name.c_str(), shown, buffer);
  try {
    return text_in_buffer(size, buffer);
  } catch (const EncodingError& e) {
    fail("cannot read", shown, e.what());
  }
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

}  // namespace ostrivane
