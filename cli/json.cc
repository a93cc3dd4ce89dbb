// JSON Lines output of scan rows.
#include "cli/json.h"

#include "analysis/utf8.h"

namespace ostrivane {

namespace {

constexpr char HEX[] = "0123456789abcdef";

// Appends valid UTF-8 text as the inside of a JSON string.
void append_json_text(std::string& out, std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += HEX[c >> 4];
          out += HEX[c & 15];
        } else {
          out += ch;
        }
    }
  }
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  append_json_text(out, sanitize_utf8(text));
  out += '"';
  return out;
}

std::string json_name_string(std::string_view name) {
  std::string out = "\"";
  std::size_t valid_from = 0;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = utf8_length_at(name, i);
    if (length > 0) {
      i += length;
      continue;
    }
    append_json_text(out, name.substr(valid_from, i - valid_from));
    const auto b = static_cast<unsigned char>(name[i]);
    out += "\\udc";
    out += HEX[b >> 4];
    out += HEX[b & 15];
    valid_from = ++i;
  }
  append_json_text(out, name.substr(valid_from));
  out += '"';
  return out;
}

std::string hit_json(std::string_view file, std::string_view rel, const Hit& hit,
                     bool with_quotes) {
  return "{\"file\": " + json_name_string(file) + ", \"rel\": " + json_name_string(rel) +
         ", \"line\": " + std::to_string(hit.line) + ", \"col\": " + std::to_string(hit.col) +
         ", \"status\": " + json_string(hit.status) + ", \"reason\": " + json_string(hit.reason) +
         ", \"prefix\": " + json_string(hit.prefix) +
         ", \"token_start\": " + std::to_string(hit.token_start) +
         ", \"quote_index\": " + std::to_string(hit.quote_index) +
         ", \"index\": " + std::to_string(hit.index) +
         ", \"warns\": " + (hit.warns ? "true" : "false") +
         (with_quotes ? ", \"quotes\": " + json_string(hit.quotes) : std::string()) + "}";
}

}  // namespace ostrivane
