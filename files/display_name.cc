// Quoting names that could forge output or drive a terminal.
#include "files/display_name.h"

#include <string>
#include <utility>

#include "analysis/utf8.h"
#include "files/path_text.h"

namespace ostrivane {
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

// Whether quote_name quotes name; with separators_safe, a backslash that separates the names
// of a path (Windows) does not count.
bool needs_quotes(std::string_view name, bool separators_safe) {
  for (std::size_t i = 0; i < name.size();) {
    const auto [length, unsafe] = char_at(name, i);
    if (unsafe && !(separators_safe && name[i] == '\\' && is_path_separator('\\'))) return true;
    i += length;
  }
  return false;
}

}  // namespace

std::string quote_name(std::string_view name) {
  if (!needs_quotes(name, false)) return std::string(name);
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

std::string display_path(const std::filesystem::path& path) {
  return display_path_text(path_text(path));
}

std::string display_path_text(std::string_view path) {
  return needs_quotes(path, true) ? quote_name(path) : std::string(path);
}

std::string place_text(std::string_view shown, std::size_t line, std::size_t col) {
  return std::string(shown) + ":" + std::to_string(line) + ":" +
         std::to_string(line > 0 ? col + 1 : 0);
}

}  // namespace ostrivane
