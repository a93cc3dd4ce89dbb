// Escape classification: does a triple-quoted literal need an r prefix, and can it be given one?
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "analysis/source_text.h"

namespace ostrivane {

struct Verdict {
  std::string_view status;  // STATUS_SKIP, STATUS_FIXABLE or STATUS_REVIEW
  std::string_view reason;  // one of the fixed reason sentences
  bool operator==(const Verdict&) const = default;
};

/// Classifies a literal by its prefix letters as written and its body as written (escapes not
/// decoded). Never fails.
Verdict analyze_body(std::string_view prefix, SourceView body);

/// What a section of an f-string is, for the rules that decode it.
enum class SectionKind {
  text,         // literal text between replacement fields
  field_text,   // the source text of a self-documenting field ({expr=}, up to its !, : or }),
                // which Python prints and decodes as literal text
  format_spec,  // a format spec's literal text, which Python decodes even in a raw f-string
};

/// One section of an f-string.
struct Section {
  SourceView text;
  SectionKind kind = SectionKind::text;
};

/// analyze_body for an f-string read as its sections: the valid-escape test runs on each
/// section on its own, so no escape is formed across a replacement field, and the
/// odd-trailing-backslash test only on `tail`, the text right before the closing quotes (empty
/// when a replacement field ends the literal). A valid escape in the text of a self-documenting
/// field makes the literal "review" (an r would change what it prints), and so does an invalid
/// escape in a format spec (an r would not silence it); valid escapes in a format spec keep
/// their value under an r and do not count, unless the format specs hold the only backslashes.
/// Never fails.
Verdict analyze_sections(std::string_view prefix, const std::vector<Section>& sections,
                         SourceView tail);

inline constexpr std::string_view REASON_FIELD_TEXT_ESCAPE =
    "The text of a self-documenting field ({expr=}) holds a valid escape, which Python decodes "
    "when it prints that text; adding r would change it.";
inline constexpr std::string_view REASON_FORMAT_SPEC =
    "Holds an invalid escape in a format spec, which Python decodes even in a raw f-string; "
    "adding r would not silence it.";

/// What CPython 3.12 makes of the backslash sequences of one literal that is not raw.
struct EscapeReport {
  /// At least one sequence is reported invalid: a SyntaxWarning ("invalid escape sequence",
  /// "invalid octal escape sequence") or a SyntaxError (malformed or unknown \N{...},
  /// truncated \x, \u, \U, a code point above U+10FFFF).
  bool warns = false;
  /// The literal has no value: an escape is a SyntaxError, or a bytes literal holds a
  /// character that is not ASCII (then CPython reports that, not its escapes).
  bool rejected = false;
  /// An octal escape above \377 (a warning whose value is a single character).
  bool octal_above_377 = false;
  /// A bytes literal holds a character that is not ASCII.
  bool non_ascii_bytes = false;
  /// Where the backslash of each "invalid escape sequence" stands (section base + byte offset).
  std::vector<std::size_t> invalid;
  /// Every backslash sequence read, [start, end) (section base + byte offset) in reading
  /// order, and whether it is among those reported (invalid, octal above \377 or a SyntaxError).
  struct Sequence {
    std::size_t start = 0;
    std::size_t end = 0;
    bool reported = false;
  };
  std::vector<Sequence> sequences;
};

/// Adds one section of a literal to report: the body of a plain or bytes literal, or one
/// literal section of an f-string, decoded by the rules of its kind (bytes: \N, \u and \U
/// are not escapes; a backslash before a non-ASCII character stands for itself without a
/// warning, as in CPython). `base` is added to every byte offset recorded. A backslash that ends
/// the section (an f-string's, right before a replacement field) counts as an invalid escape, as
/// CPython reports it. Call finish_escape_report once all sections are in. Never fails.
void check_escapes(SourceView section, std::size_t base, bool bytes, EscapeReport& report);

/// Settles report once every section is in: a bytes literal with non-ASCII text is rejected
/// without any escape being reported.
void finish_escape_report(EscapeReport& report);

/// Why the invalid escapes of a literal that warns cannot be repaired by doubling their
/// backslashes (the value would change or there is none), or empty when they can.
std::string_view escape_refusal(const EscapeReport& report);

/// True when text ends with an odd number of backslashes (false for an empty text).
bool has_odd_trailing_backslashes(SourceView text);

/// True when a valid Python escape sequence starts anywhere in text: the same set as
/// VALID_ESCAPE_RE =
/// \\(\n|\\|'|"|[abfnrtv]|[0-7]{1,3}|x[0-9A-Fa-f]{2}|N\{[^}]*\}|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8})
/// applied as a search, tested directly rather than through a regex engine.
bool contains_valid_escape(SourceView text);

}  // namespace ostrivane
