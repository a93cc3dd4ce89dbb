// From a file's bytes to the source text: line ends translated, nothing decoded.
#include "analysis/source_text.h"

#include <cstring>

namespace ostrivane {

std::size_t translate_line_ends(char* data, std::size_t size) {
  char* const begin = data;
  char* const end = begin + size;
  // Bytes before the first CR stay where they are, so writing starts there; with no CR the size
  // comes back unchanged.
  char* in = static_cast<char*>(std::memchr(begin, '\r', size));
  if (in == nullptr) return size;
  char* out = in;
  while (in != end) {
    if (*in == '\r') {
      *out++ = '\n';
      ++in;
      // CR LF gives one LF, so "a\r\nb\rc" (six bytes) becomes "a\nb\nc" (five). out never passes
      // in, which lets the rewrite work in place.
      if (in != end && *in == '\n') ++in;
    } else {
      *out++ = *in++;
    }
  }
  return static_cast<std::size_t>(out - begin);
}

void translate_line_ends(SourceText& bytes) {
  bytes.resize(translate_line_ends(bytes.data(), bytes.size()));
}

SourceText source_from_bytes(std::string_view bytes) {
  SourceText text(bytes);
  translate_line_ends(text);
  return text;
}

}  // namespace ostrivane
