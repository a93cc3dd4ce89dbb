// Reading source files as text (without ever blocking on a FIFO or device) and writing them.
#include "files/text_file.h"

#include <string_view>
#include <utility>

#include "files/file_bytes.h"
#include "files/path_text.h"

namespace ostrivane {
namespace fs = std::filesystem;

SourceView text_in_buffer(std::size_t size, ReadBuffer& buffer) {
  char* bytes = buffer.bytes.data();
  buffer.encoding = source_encoding(std::string_view(bytes, size));
  // Only a declared encoding other than UTF-8 is decoded into buffer.decoded; UTF-8 text has its
  // line ends translated in place in buffer.bytes.
  if (!buffer.encoding.utf8) {
    buffer.decoded = decode_source(std::string_view(bytes, size), buffer.encoding);
    return {buffer.decoded.data(),
            translate_line_ends(buffer.decoded.data(), buffer.decoded.size())};
  }
  return {bytes, translate_line_ends(bytes, size)};
}

SourceView read_text_file_at(NativeHandle dir, const std::string& name, const fs::path& shown,
                             ReadBuffer& buffer) {
  const std::size_t size = read_file_bytes(dir, name, shown, buffer);
  // A decoding error becomes a FileError that names the file, like every other read failure.
  try {
    return text_in_buffer(size, buffer);
  } catch (const EncodingError& e) {
    fail("cannot read", shown, e.what());
  }
}

SourceView read_text_file(const fs::path& path, ReadBuffer& buffer) {
  return read_text_file_at(CURRENT_FOLDER, path_text(path), path, buffer);
}

TextFile read_text_file_at(NativeHandle dir, const std::string& name, const fs::path& shown) {
  ReadBuffer buffer;
  // The view's size is the length of the text after its line ends were translated, so it can be
  // smaller than the file.
  const std::size_t size = read_text_file_at(dir, name, shown, buffer).size();
  // buffer.encoding tells which string the view points into: bytes for UTF-8, decoded otherwise.
  std::string& text = buffer.encoding.utf8 ? buffer.bytes : buffer.decoded;
  text.resize(size);  // the text is the buffer: no copy
  return TextFile{std::move(text)};
}

TextFile read_text_file(const fs::path& path) {
  return read_text_file_at(CURRENT_FOLDER, path_text(path), path);
}

}  // namespace ostrivane
