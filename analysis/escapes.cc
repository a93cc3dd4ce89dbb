// Escape classification of one triple-quoted literal by its prefix and body.
#include "analysis/escapes.h"

#include <algorithm>

#include "analysis/hit.h"

namespace ostrivane {
namespace {

constexpr std::string_view REASON_RAW = "Already raw-prefixed.";
constexpr std::string_view REASON_BYTES =
    "Bytes string; raw-prefix repair is not applied automatically.";
constexpr std::string_view REASON_NO_BACKSLASH = "No backslashes found.";
constexpr std::string_view REASON_ODD_TRAILING =
    "Raw strings cannot end with an odd number of backslashes.";
constexpr std::string_view REASON_VALID_ESCAPES =
    "Contains valid escapes such as \\n, \\t, \\\\, \\xNN, \\uNNNN, or \\UNNNNNNNN.";
constexpr std::string_view REASON_U_TO_R =
    "Only invalid/unrecognized escapes found; u prefix can be replaced with r in Python 3.";
constexpr std::string_view REASON_ADD_R =
    "Only invalid/unrecognized escapes found; r prefix can be added.";

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True when `count` hexadecimal digits stand in text from `from` on.
bool hex_run(SourceView text, std::size_t from, std::size_t count) {
  if (text.size() < from + count) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                     text.begin() + static_cast<std::ptrdiff_t>(from + count), is_hex);
}

bool has_letter(std::string_view prefix, char lower) {
  return std::any_of(prefix.begin(), prefix.end(),
                     [lower](char c) { return c == lower || c == lower - ('a' - 'A'); });
}

}  // namespace

bool has_odd_trailing_backslashes(SourceView text) {
  std::size_t count = 0;
  for (auto it = text.rbegin(); it != text.rend() && *it == '\\'; ++it) ++count;
  return count % 2 == 1;
}

bool contains_valid_escape(SourceView text) {
  // \N{...} needs a closing brace anywhere after its opening one.
  const std::size_t last_close = text.rfind('}');
  for (std::size_t i = text.find('\\'); i != SourceView::npos; i = text.find('\\', i + 1)) {
    if (i + 1 >= text.size()) return false;
    switch (text[i + 1]) {
      case '\n':
      case '\\':
      case '\'':
      case '"':
      case 'a':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
      case 'v':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
        return true;
      case 'x':
        if (hex_run(text, i + 2, 2)) return true;
        break;
      case 'u':
        if (hex_run(text, i + 2, 4)) return true;
        break;
      case 'U':
        if (hex_run(text, i + 2, 8)) return true;
        break;
      case 'N':
        if (i + 2 < text.size() && text[i + 2] == '{' && last_close != SourceView::npos &&
            last_close > i + 2)
          return true;
        break;
      default:
        break;
    }
  }
  return false;
}

Verdict analyze_body(std::string_view prefix, SourceView body) {
  if (has_letter(prefix, 'r')) return {STATUS_SKIP, REASON_RAW};
  if (has_letter(prefix, 'b')) return {STATUS_REVIEW, REASON_BYTES};
  if (body.find('\\') == SourceView::npos) return {STATUS_SKIP, REASON_NO_BACKSLASH};
  if (has_odd_trailing_backslashes(body)) return {STATUS_REVIEW, REASON_ODD_TRAILING};
  if (contains_valid_escape(body)) return {STATUS_REVIEW, REASON_VALID_ESCAPES};
  if (prefix == "u" || prefix == "U") return {STATUS_FIXABLE, REASON_U_TO_R};
  return {STATUS_FIXABLE, REASON_ADD_R};
}

}  // namespace ostrivane
