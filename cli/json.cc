// JSON Lines output of scan rows.
#include "cli/json.h"

#include "analysis/utf8.h"

namespace ostrivane {

namespace {

constexpr char HEX[] = "0123456789abcdef";

// Only the quote, the backslash, the control bytes 0x00-0x1F and DEL are escaped. Bytes from 0x80
// up pass through, so multibyte UTF-8 sequences are copied byte for byte.
bool needs_escape(unsigned char c) { return c == '"' || c == '\\' || c < 0x20 || c == 0x7F; }

// Appends valid UTF-8 text as the inside of a JSON string; runs of characters that need no
// escape are copied whole.
void append_json_text(std::string& out, std::string_view text) {
  // Start of the current run of bytes that need no escape; the run is flushed just before each
  // escaped byte.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!needs_escape(c)) continue;
    // Flushes the run [plain, i) in one append before writing the escape for byte i.
    out.append(text, plain, i - plain);
    // The escaped byte itself is never part of a run.
    plain = i + 1;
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
        out += "\\u00";
        out += HEX[c >> 4];
        out += HEX[c & 15];
    }
  }
  // The tail after the last escape; with no escapes at all this single append copies the whole
  // text.
  out.append(text, plain);
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  // Only text that fails the UTF-8 check is copied through sanitize_utf8; the test expects
  // "bad\xFF.py" to come out with EF BF BD in place of the bad byte.
  if (is_valid_utf8(text)) {
    append_json_text(out, text);
  } else {
    append_json_text(out, sanitize_utf8(text));
  }
  out += '"';
  return out;
}

std::string json_name_string(std::string_view name) {
  std::string out = "\"";
  std::size_t valid_from = 0;
  // ASCII bytes advance by one, and lead bytes by the sequence length utf8_length_at reports. A
  // length of 0 marks a byte that starts no valid sequence.
  for (std::size_t i = 0; i < name.size();) {
    if (static_cast<unsigned char>(name[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = utf8_length_at(name, i);
    if (length > 0) {
      i += length;
      continue;
    }
    // Flushes the valid run before the bad byte, escaped exactly as json_string would escape it.
    append_json_text(out, name.substr(valid_from, i - valid_from));
    const auto b = static_cast<unsigned char>(name[i]);
    out += "\\udc";
    out += HEX[b >> 4];
    out += HEX[b & 15];
    // Resumes just after the single bad byte. The byte after it is judged on its own, so the cut
    // sequence E2 82 gives two escapes, as the test shows.
    valid_from = ++i;
  }
  // The last valid run, or the whole name when no byte was bad.
  append_json_text(out, name.substr(valid_from));
  out += '"';
  return out;
}

namespace {

// The JSON text of a hit's reason. The fixed sentences (never owned by a hit) come row after
// row, so the text of the last one is kept; an owned reason is written afresh.
const std::string& reason_json(const Hit& hit) {
  // The cache is per thread, so workers that build rows at the same time never share it. The
  // returned reference stays valid until this thread's next call.
  thread_local const char* last = nullptr;
  thread_local std::size_t last_size = 0;
  thread_local std::string text;
  // A borrowed reason is re-encoded only when its pointer or size changes. An owned reason is
  // always re-encoded, and last is set to nullptr so no later borrowed reason can match the
  // address of that owned buffer.
  if (hit.owned_reason || hit.reason.data() != last || hit.reason.size() != last_size) {
    text = json_string(hit.reason);
    last = hit.owned_reason ? nullptr : hit.reason.data();
    last_size = hit.reason.size();
  }
  return text;
}

}  // namespace

std::string hit_json(std::string_view file, std::string_view rel, const Hit& hit,
                     bool with_quotes) {
  return "{\"file\": " + json_name_string(file) + ", \"rel\": " + json_name_string(rel) +
         ", \"line\": " + std::to_string(hit.line) + ", \"col\": " + std::to_string(hit.col) +
         ", \"column\": " + std::to_string(hit.line > 0 ? hit.col + 1 : 0) +
         ", \"end_line\": " + std::to_string(hit.end_line) +
         ", \"end_column\": " + std::to_string(hit.end_line > 0 ? hit.end_col + 1 : 0) +
         ", \"status\": " + json_string(hit.status) + ", \"reason\": " + reason_json(hit) +
         ", \"prefix\": " + json_string(hit.prefix) +
         ", \"token_start\": " + std::to_string(hit.token_start) +
         ", \"quote_index\": " + std::to_string(hit.quote_index) +
         ", \"index\": " + std::to_string(hit.index) +
         ", \"warns\": " + (hit.warns ? "true" : "false") +
         (with_quotes ? ", \"quotes\": " + json_string(hit.quotes) : std::string()) + "}";
}

}  // namespace ostrivane
