// Escape classification of one triple-quoted literal by its prefix and body.
#include "analysis/escapes.h"

#include <algorithm>
#include <cstdint>

#include "analysis/hit.h"
#include "analysis/string_token.h"
#include "analysis/unicode_names.h"
#include "analysis/utf8.h"

namespace ostrivane {
namespace {

// The reason sentences are matched by their exact text; escapes_test.cc keeps its own copies of
// them, so any change of wording here makes those tests fail.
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

// escape_refusal returns these sentences, and it checks the rejected case before the octal one.
constexpr std::string_view REFUSE_REJECTED =
    "Holds an escape that Python rejects, so there is no value to keep.";
constexpr std::string_view REFUSE_OCTAL =
    "Holds an octal escape above \\377, whose value is one character; doubling its backslash "
    "would change it.";

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// True when `count` hexadecimal digits stand in text from `from` on.
bool hex_run(SourceView text, std::size_t from, std::size_t count) {
  // Checking the length first means a truncated run is not valid: for "\x4" (size 3), from 2 and
  // count 2 give 3 < 4, so the result is false.
  if (text.size() < from + count) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                     text.begin() + static_cast<std::ptrdiff_t>(from + count), is_hex);
}

}  // namespace

bool has_odd_trailing_backslashes(SourceView text) {
  std::size_t count = 0;
  // Only the final run of backslashes is counted, walking back from the end. "a\\\\" has two, so
  // the result is false; an empty text counts zero and is also false.
  for (auto it = text.rbegin(); it != text.rend() && *it == '\\'; ++it) ++count;
  return count % 2 == 1;
}

bool contains_valid_escape(SourceView text) {
  // \N{...} needs a closing brace anywhere after its opening one.
  const std::size_t last_close = text.rfind('}');
  // The search moves on one byte past each backslash, not past the whole sequence, so every
  // position is tried as a regex search would try it. In "\x\n", the failed \x at 0 is followed by
  // a check at 2, which finds \n.
  for (std::size_t i = text.find('\\'); i != SourceView::npos; i = text.find('\\', i + 1)) {
    // A backslash in the last byte is also the last backslash, so nothing after it can match.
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
      // [0-7]{1,3} needs only one digit, so any single octal digit is enough.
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

Verdict analyze_sections(std::string_view prefix, const std::vector<Section>& sections,
                         SourceView tail) {
  // The steps run in a fixed order, and the first one that applies decides: raw, bytes, no
  // backslash, odd tail, text escape, field-text escape, format-spec warning, spec-only
  // backslashes, and then fixable.
  if (has_prefix_letter(prefix, 'r')) return {STATUS_SKIP, REASON_RAW};
  if (has_prefix_letter(prefix, 'b')) return {STATUS_REVIEW, REASON_BYTES};
  const auto has_backslash = [](const Section& s) { return s.text.find('\\') != SourceView::npos; };
  if (std::none_of(sections.begin(), sections.end(), has_backslash)) {
    return {STATUS_SKIP, REASON_NO_BACKSLASH};
  }
  // Only the tail is tested, so a section that ends in a backslash right before a replacement
  // field does not count here.
  if (has_odd_trailing_backslashes(tail)) return {STATUS_REVIEW, REASON_ODD_TRAILING};
  const auto valid_in = [&](SectionKind kind) {
    return std::any_of(sections.begin(), sections.end(), [&](const Section& s) {
      return s.kind == kind && contains_valid_escape(s.text);
    });
  };
  if (valid_in(SectionKind::text)) return {STATUS_REVIEW, REASON_VALID_ESCAPES};
  if (valid_in(SectionKind::field_text)) return {STATUS_REVIEW, REASON_FIELD_TEXT_ESCAPE};
  // Each format spec is decoded in a fresh report with base 0 as a non-bytes section, and only its
  // warns flag is read.
  const bool spec_warns = std::any_of(sections.begin(), sections.end(), [](const Section& s) {
    if (s.kind != SectionKind::format_spec) return false;
    EscapeReport report;
    check_escapes(s.text, 0, false, report);
    return report.warns;
  });
  if (spec_warns) return {STATUS_REVIEW, REASON_FORMAT_SPEC};
  // Only valid escapes of format specs: an r would keep them, but there is nothing to repair.
  if (std::none_of(sections.begin(), sections.end(), [&](const Section& s) {
        return s.kind != SectionKind::format_spec && has_backslash(s);
      })) {
    return {STATUS_REVIEW, REASON_VALID_ESCAPES};
  }
  // The prefix is compared whole, so this takes only a prefix that is a single u of either case.
  if (prefix == "u" || prefix == "U") return {STATUS_FIXABLE, REASON_U_TO_R};
  return {STATUS_FIXABLE, REASON_ADD_R};
}

void check_escapes(SourceView text, std::size_t base, bool bytes, EscapeReport& report) {
  // A bytes section with a non-ASCII byte is marked here, but its escapes are still read;
  // finish_escape_report later throws those results away.
  if (bytes && std::any_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    report.non_ascii_bytes = true;
  }
  // The flag is cleared for each sequence and set by the lambdas, so the recorded Sequence can
  // tell whether that sequence itself was reported.
  bool reported = false;  // the sequence being read is reported
  const auto invalid = [&](std::size_t at) {
    report.warns = true;
    report.invalid.push_back(base + at);
    reported = true;
  };
  const auto rejected = [&] {
    report.warns = true;
    report.rejected = true;
    reported = true;
  };
  std::size_t i = text.find('\\');
  while (i != SourceView::npos) {
    reported = false;
    // A final backslash gets a one-byte sequence and is reported as invalid, and the reading stops
    // there.
    if (i + 1 >= text.size()) {
      invalid(i);  // before a replacement field: CPython reports '\{'
      report.sequences.push_back({base + i, base + i + 1, true});
      break;
    }
    // By default a sequence is the backslash plus one byte; the longer kinds below move next
    // further.
    std::size_t next = i + 2;
    switch (const auto c = static_cast<unsigned char>(text[i + 1])) {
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
        break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7': {
        unsigned value = static_cast<unsigned>(c - '0');
        // At most three digits are read in all (next < i + 4), so "\1234" is \123 followed by a
        // plain 4.
        while (next < text.size() && next < i + 4 && text[next] >= '0' && text[next] <= '7') {
          value = value * 8 + static_cast<unsigned>(text[next++] - '0');
        }
        // \400 reads 4*64 = 256, which is above 0377 (255). That sets warns and octal_above_377
        // but adds nothing to invalid.
        if (value > 0377) {
          report.warns = true;
          report.octal_above_377 = true;
          reported = true;
        }
        break;
      }
      case 'x':
        if (!hex_run(text, i + 2, 2)) rejected();
        next = i + 4;
        break;
      case 'u':
      case 'U': {
        if (bytes) {
          invalid(i);
          break;
        }
        const std::size_t digits = c == 'u' ? 4 : 8;
        if (!hex_run(text, i + 2, digits)) {
          rejected();
        } else if (c == 'U') {
          // hex_run has already passed all eight digits. d | 0x20 lowercases a letter, so
          // "00110000" gives 0x110000, which is above 0x10FFFF and is rejected.
          std::uint32_t value = 0;
          for (std::size_t k = i + 2; k < i + 10; ++k) {
            const auto d = static_cast<std::uint32_t>(text[k]);
            value = value * 16 + (d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
          }
          if (value > 0x10FFFF) rejected();
        }
        next = i + 2 + digits;
        break;
      }
      case 'N': {
        if (bytes) {
          invalid(i);
          break;
        }
        const std::size_t close =
            i + 2 < text.size() && text[i + 2] == '{' ? text.find('}', i + 3) : SourceView::npos;
        if (close == SourceView::npos || !is_unicode_char_name(text.substr(i + 3, close - i - 3))) {
          rejected();
          next = close == SourceView::npos ? text.size() : close + 1;
        } else {
          next = close + 1;
        }
        break;
      }
      default:
        // CPython reads a backslash before a non-ASCII character as itself, silently; the
        // sequence ends after that whole character (an invalid byte counts as one).
        if (c < 0x80) {
          // ASCII bytes such as d or 8 fall here and are reported. In "\é\d", é takes two bytes,
          // so the \d at offset 3 is the one reported.
          invalid(i);
        } else {
          // The max with 1 makes sure reading moves forward even when no UTF-8 length is found at
          // that byte.
          next = i + 1 + std::max<std::size_t>(1, utf8_length_at(text, i + 1));
        }
        break;
    }
    report.sequences.push_back({base + i, base + std::min(next, text.size()), reported});
    i = next < text.size() ? text.find('\\', next) : SourceView::npos;
  }
}

void finish_escape_report(EscapeReport& report) {
  // This must run after the last check_escapes call, because every section can add sequences that
  // this step has to clear. A non-ASCII bytes literal ends up rejected with nothing reported.
  if (report.non_ascii_bytes) {
    report.warns = false;
    report.rejected = true;
    report.invalid.clear();
    for (EscapeReport::Sequence& sequence : report.sequences) sequence.reported = false;
  }
}

std::string_view escape_refusal(const EscapeReport& report) {
  // Rejection is checked before the octal case; the empty view means doubling the backslashes
  // keeps the value.
  if (report.rejected) return REFUSE_REJECTED;
  if (report.octal_above_377) return REFUSE_OCTAL;
  return {};
}

// The same order as analyze_sections, but for a whole body: the odd-trailing test runs on the body
// itself, and the escape search runs on it in one piece.
Verdict analyze_body(std::string_view prefix, SourceView body) {
  if (has_prefix_letter(prefix, 'r')) return {STATUS_SKIP, REASON_RAW};
  if (has_prefix_letter(prefix, 'b')) return {STATUS_REVIEW, REASON_BYTES};
  if (body.find('\\') == SourceView::npos) return {STATUS_SKIP, REASON_NO_BACKSLASH};
  if (has_odd_trailing_backslashes(body)) return {STATUS_REVIEW, REASON_ODD_TRAILING};
  if (contains_valid_escape(body)) return {STATUS_REVIEW, REASON_VALID_ESCAPES};
  if (prefix == "u" || prefix == "U") return {STATUS_FIXABLE, REASON_U_TO_R};
  return {STATUS_FIXABLE, REASON_ADD_R};
}

}  // namespace ostrivane
