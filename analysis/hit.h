// The hit record: one triple-quoted literal (or one failure) that a scan reports.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrivane {

inline constexpr std::string_view STATUS_SKIP = "skip";
inline constexpr std::string_view STATUS_FIXABLE = "fixable";
inline constexpr std::string_view STATUS_REVIEW = "review";
inline constexpr std::string_view STATUS_READ_ERROR = "read-error";

/// Indices count code points of the source text from 0; line counts from 1, col from 0.
/// Failure records have every position 0 (or the tokenizer's location for a lexical one).
struct Hit {
  std::size_t token_start = 0;  // first prefix letter, or first quote without a prefix
  std::size_t quote_index = 0;  // number of prefix letters
  std::size_t index = 0;        // first opening quote: token_start + quote_index
  std::size_t line = 0;
  std::size_t col = 0;
  std::string prefix;            // prefix letters as written (ASCII)
  std::string status;            // "fixable", "review" or "read-error"
  std::string reason;            // UTF-8
  bool warns = false;            // CPython 3.12 reports an invalid escape in this literal
  bool lexical_failure = false;  // the record of a text the tokenizer rejects
  bool operator==(const Hit&) const = default;
};

}  // namespace ostrivane
