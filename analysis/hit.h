// The records a scan reports: one literal (or one failure), and how its escapes can be repaired.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrivane {

inline constexpr std::string_view STATUS_SKIP = "skip";
inline constexpr std::string_view STATUS_FIXABLE = "fixable";
inline constexpr std::string_view STATUS_REVIEW = "review";
inline constexpr std::string_view STATUS_READ_ERROR = "read-error";

/// Indices count code points of the source text from 0; line counts from 1, col from 0. The
/// byte offsets count bytes of the same text (UTF-8, line ends as LF). Failure records have
/// every position 0 (or the tokenizer's location for a lexical one).
struct Hit {
  std::size_t token_start = 0;  // first prefix letter, or first quote without a prefix
  std::size_t quote_index = 0;  // number of prefix letters
  std::size_t index = 0;        // first opening quote: token_start + quote_index
  std::size_t line = 0;
  std::size_t col = 0;
  std::size_t end_line = 0;  // where the literal ends, just after its closing quotes
  std::size_t end_col = 0;
  std::size_t byte_start = 0;  // token_start as a byte offset
  std::size_t byte_index = 0;  // index as a byte offset: byte_start + quote_index
  std::string prefix;          // prefix letters as written (ASCII)
  std::string_view quotes;     // its opening quotes: ''', """, ' or " (empty for a failure)
  std::string_view status;     // one of the STATUS_ constants
  // UTF-8: a fixed sentence, which is never copied, or the text that owned_reason holds.
  std::string_view reason;
  std::shared_ptr<const std::string> owned_reason;
  bool warns = false;            // CPython 3.12 reports an invalid escape in this literal
  bool lexical_failure = false;  // the record of a text the tokenizer rejects

  bool operator==(const Hit& o) const {
    return token_start == o.token_start && quote_index == o.quote_index && index == o.index &&
           line == o.line && col == o.col && end_line == o.end_line && end_col == o.end_col &&
           byte_start == o.byte_start && byte_index == o.byte_index && prefix == o.prefix &&
           quotes == o.quotes && status == o.status && reason == o.reason && warns == o.warns &&
           lexical_failure == o.lexical_failure;
  }
};

/// One backslash sequence of a literal, [start, end) in bytes of its text; valid is false
/// when CPython 3.12 reports it (an invalid escape, an octal escape above \377, a SyntaxError).
struct EscapeMark {
  std::size_t start = 0;
  std::size_t end = 0;
  bool valid = false;
  bool operator==(const EscapeMark&) const = default;
};

/// How a reported literal's invalid escapes can be repaired by doubling their backslashes, and,
/// when details are asked for, where the literal lies and how each of its escapes reads.
struct EscapeRepair {
  std::vector<std::size_t> backslashes;  // byte offsets of the text, ascending, to be doubled
  std::string_view refusal;              // why a "review" literal that warns is left alone
  // With details only: [start, end) in bytes, from its first prefix letter to after its closing
  // quotes, and every backslash sequence of its sections (fields' text and format specs
  // included) in reading order.
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<EscapeMark> marks;
};

/// Gives the hit a reason of its own (a failure's text); reason then views it.
inline void set_owned_reason(Hit& hit, std::string text) {
  hit.owned_reason = std::make_shared<const std::string>(std::move(text));
  hit.reason = *hit.owned_reason;
}

}  // namespace ostrivane
