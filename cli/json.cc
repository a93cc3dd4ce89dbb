// JSON Lines output of scan rows.
#include "cli/json.h"

#include "analysis/utf8.h"

namespace ostrivane {

std::string json_string(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  const std::string clean = sanitize_utf8(text);
  std::string out;
  out.reserve(clean.size() + 2);
  out += '"';
  for (const char ch : clean) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string hit_json(std::string_view file, std::string_view rel, const Hit& hit) {
  return "{\"file\": " + json_string(file) + ", \"rel\": " + json_string(rel) +
         ", \"line\": " + std::to_string(hit.line) + ", \"col\": " + std::to_string(hit.col) +
         ", \"status\": " + json_string(hit.status) + ", \"reason\": " + json_string(hit.reason) +
         ", \"prefix\": " + json_string(hit.prefix) +
         ", \"token_start\": " + std::to_string(hit.token_start) +
         ", \"quote_index\": " + std::to_string(hit.quote_index) +
         ", \"index\": " + std::to_string(hit.index) +
         ", \"warns\": " + (hit.warns ? "true" : "false") + "}";
}

}  // namespace ostrivane
