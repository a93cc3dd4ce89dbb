// A source file's declared encoding, found and decoded as CPython 3.12 does.
#include "files/source_encoding.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "analysis/utf8.h"
#include "files/system_codec.h"

namespace ostrivane {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The coding spec of one line (its line end included), as the tokenizer's get_coding_spec
// finds it: the line's first non-blank character must be '#', and the name follows the first
// "coding" that has ':' or '=' after it. The last six characters are never searched.
std::optional<std::string> coding_spec(std::string_view line) {
  const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(line.size());
  std::ptrdiff_t i = 0;
  for (; i < size - 6; ++i) {
    if (line[i] == '#') break;
    if (!is_blank(line[i])) return std::nullopt;
  }
  for (; i < size - 6; ++i) {
    if (line.compare(static_cast<std::size_t>(i), 6, "coding") != 0) continue;
    std::ptrdiff_t t = i + 6;
    if (line[t] != ':' && line[t] != '=') continue;
    do {
      ++t;
    } while (t < size && (line[t] == ' ' || line[t] == '\t'));
    const std::ptrdiff_t begin = t;
    while (t < size &&
           (is_ascii_alnum(line[t]) || line[t] == '-' || line[t] == '_' || line[t] == '.')) {
      ++t;
    }
    if (begin < t) return std::string(line.substr(begin, t - begin));
  }
  return std::nullopt;
}

// Whether a line holds nothing but blanks and a comment, so that line 2 may declare.
bool only_comment(std::string_view line) {
  for (const char c : line) {
    if (c == '#' || c == '\n' || c == '\r') return true;
    if (!is_blank(c)) return false;
  }
  return true;
}

// The tokenizer's get_normal_name: the usual spellings of UTF-8 and Latin-1, by their first
// twelve characters, lower-cased with '_' read as '-'.
std::string normal_name(const std::string& spec) {
  std::string head;
  for (std::size_t i = 0; i < spec.size() && i < 12; ++i) {
    head += spec[i] == '_' ? '-' : ascii_lower(spec[i]);
  }
  const auto is_or_starts = [&](std::string_view name) {
    return head == name || head.starts_with(std::string(name) + "-");
  };
  if (is_or_starts("utf-8")) return "utf-8";
  if (is_or_starts("latin-1") || is_or_starts("iso-8859-1") || is_or_starts("iso-latin-1")) {
    return "iso-8859-1";
  }
  return spec;
}

// The name as encodings.search_function looks it up: lower case, every run of characters
// other than letters, digits and '.' one '_', none at either end.
std::string lookup_key(std::string_view name) {
  std::string key;
  bool punct = false;
  for (const char c : name) {
    if (is_ascii_alnum(c) || c == '.') {
      if (punct && !key.empty()) key += '_';
      key += ascii_lower(c);
      punct = false;
    } else {
      punct = true;
    }
  }
  return key;
}

const PythonCodec* find_codec(const std::string& key) {
  const PythonCodec* end = PYTHON_CODECS + PYTHON_CODEC_COUNT;
  const PythonCodec* found =
      std::lower_bound(PYTHON_CODECS, end, key,
                       [](const PythonCodec& c, const std::string& k) { return c.name < k; });
  return found != end && found->name == key ? found : nullptr;
}

// The codecs in which every byte is one character and each ASCII byte stands for itself.
bool is_ascii_single_byte(std::string_view codec) {
  if (codec == "ascii") return true;
  for (const char* family : {"iso8859-", "cp125"}) {
    if (!codec.starts_with(family)) continue;
    const std::string_view rest = codec.substr(std::strlen(family));
    if (rest.empty() || rest.size() > 2) return false;
    const int number = std::atoi(std::string(rest).c_str());
    return family[0] == 'i' ? number >= 1 && number <= 16 && number != 12
                            : rest.size() == 1 && number >= 0 && number <= 8;
  }
  return false;
}

void append_utf8(std::string& out, char32_t c) { out += encode_utf8(std::u32string_view(&c, 1)); }

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// UTF-7 as Python decodes it, which reads every ASCII byte but '+' as itself (glibc's iconv
// refuses a backslash outside a shift sequence). A lone surrogate becomes U+FFFD.
std::string decode_utf7(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  bool shifted = false;
  unsigned bits = 0;
  std::uint32_t buffer = 0;
  char32_t high = 0;  // a high surrogate waiting for its low one
  const auto unit = [&](char32_t u) {
    if (high != 0) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
        high = 0;
        return;
      }
      append_utf8(out, 0xFFFD);
      high = 0;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      high = u;
    } else {
      append_utf8(out, u >= 0xDC00 && u <= 0xDFFF ? 0xFFFD : u);
    }
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (shifted) {
      const int value = base64_value(c);
      if (value >= 0) {
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 16) {
          bits -= 16;
          unit(static_cast<char32_t>((buffer >> bits) & 0xFFFF));
          buffer &= (1u << bits) - 1;
        }
        ++i;
        continue;
      }
      shifted = false;
      if (bits >= 6 || buffer != 0) {
        throw EncodingError("its bytes are not valid utf-7 (a shift sequence ends at offset " +
                            std::to_string(i) + ")");
      }
      if (high != 0) append_utf8(out, 0xFFFD);
      high = 0;
      if (c == '-') ++i;  // absorbed; any other character ends the sequence and stays
      continue;
    }
    if (c == '+') {
      ++i;
      if (i < bytes.size() && bytes[i] == '-') {
        out += '+';
        ++i;
      } else if (i < bytes.size() && base64_value(bytes[i]) < 0) {
        throw EncodingError("its bytes are not valid utf-7 (an ill-formed sequence at offset " +
                            std::to_string(i - 1) + ")");
      } else {
        shifted = true;
        bits = 0;
        buffer = 0;
      }
      continue;
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
      throw EncodingError("its bytes are not valid utf-7 (byte at offset " + std::to_string(i) +
                          ")");
    }
    out += c;
    ++i;
  }
  if (shifted && (bits >= 6 || buffer != 0)) {
    throw EncodingError("its bytes are not valid utf-7 (an unterminated shift sequence)");
  }
  if (high != 0) append_utf8(out, 0xFFFD);
  return out;
}

// Each byte's character in UTF-8 ("" when the byte is not valid), one table per codec, made
// from CPython's own table of it.
using ByteTable = std::array<std::string, 256>;

const ByteTable& byte_table(const std::string& codec) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<ByteTable>> tables;
  const std::lock_guard lock(mutex);
  std::unique_ptr<ByteTable>& table = tables[codec];
  if (!table) {
    const ByteCodec* end = BYTE_CODECS + BYTE_CODEC_COUNT;
    const ByteCodec* found =
        std::find_if(BYTE_CODECS, end, [&](const ByteCodec& c) { return codec == c.codec; });
    if (found == end) throw EncodingError("encoding " + codec + " cannot be decoded here");
    auto made = std::make_unique<ByteTable>();
    for (std::size_t byte = 0; byte < 256; ++byte) {
      const char16_t character = found->characters[byte];
      if (character != 0xFFFF) append_utf8((*made)[byte], character);
    }
    table = std::move(made);
  }
  return *table;
}

}  // namespace

[[noreturn]] void invalid_byte(const std::string& codec, std::string_view bytes,
                               std::size_t offset) {
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02x",
                offset < bytes.size() ? static_cast<unsigned char>(bytes[offset]) : 0u);
  throw EncodingError("its bytes are not valid " + codec + " (byte " + byte + " at offset " +
                      std::to_string(offset) + ")");
}

std::string coding_declaration(std::string_view bytes) {
  std::string_view rest = bytes.starts_with(BOM) ? bytes.substr(BOM.size()) : bytes;
  for (int line = 0; line < 2 && !rest.empty(); ++line) {
    const std::size_t end = rest.find('\n');
    const std::string_view text =
        rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    if (std::optional<std::string> spec = coding_spec(text)) return *spec;
    if (!only_comment(text) || end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return "";
}

SourceEncoding source_encoding(std::string_view bytes) {
  SourceEncoding encoding;
  encoding.codec = "utf-8";
  encoding.declared = coding_declaration(bytes);
  if (encoding.declared.empty()) return encoding;
  const std::string normal = normal_name(encoding.declared);
  if (bytes.starts_with(BOM)) {
    if (normal != "utf-8") throw EncodingError("encoding problem: " + normal + " with BOM");
    return encoding;
  }
  if (normal == "utf-8") return encoding;
  const std::string key = lookup_key(normal);
  const PythonCodec* codec = find_codec(key);
  if (codec == nullptr) {
    std::string underscored = key;
    std::replace(underscored.begin(), underscored.end(), '.', '_');
    codec = find_codec(underscored);
  }
  if (codec == nullptr) throw EncodingError("unknown encoding: " + normal);
  if (!codec->text) {
    throw EncodingError("'" + normal +
                        "' is not a text encoding; use codecs.decode() to handle arbitrary codecs");
  }
  encoding.codec = codec->codec;
  if (encoding.codec == "utf-8" || encoding.codec == "utf-8-sig") return encoding;
  encoding.utf8 = false;
  encoding.repairable = is_ascii_single_byte(encoding.codec);
  return encoding;
}

std::string decode_source(std::string_view bytes, const SourceEncoding& encoding) {
  if (encoding.utf8) return std::string(bytes);
  if (encoding.codec == "utf-7") return decode_utf7(bytes);
  if (!encoding.repairable) return decode_with_system(bytes, encoding.codec);
  const ByteTable& table = byte_table(encoding.codec);
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::string& character = table[static_cast<unsigned char>(bytes[i])];
    if (character.empty()) invalid_byte(encoding.codec, bytes, i);
    text += character;
  }
  return text;
}

}  // namespace ostrivane
