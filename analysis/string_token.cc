// Splits string tokens into prefix, quotes and body.
#include "analysis/string_token.h"

#include <algorithm>

namespace ostrivane {

bool is_prefix_char(char c) {
  switch (c) {
    case 'r':
    case 'R':
    case 'u':
    case 'U':
    case 'b':
    case 'B':
    case 'f':
    case 'F':
      return true;
    default:
      return false;
  }
}

// Takes the longest run of prefix letters without checking their combination: both "rb'x'" and
// "rbx" give "rb".
SourceView string_prefix(SourceView token_text) {
  std::size_t length = 0;
  while (length < token_text.size() && is_prefix_char(token_text[length])) ++length;
  return token_text.substr(0, length);
}

bool has_prefix_letter(std::string_view prefix, char lower) {
  // lower - ('a' - 'A') is the upper-case form, so 'r' matches both r and R.
  return std::any_of(prefix.begin(), prefix.end(),
                     [lower](char c) { return c == lower || c == lower - ('a' - 'A'); });
}

bool is_template_prefix(SourceView name) {
  // Only one or two bytes can qualify: t, T, tr, rT and the like pass, while tt, rr or r fail the
  // count check below.
  if (name.empty() || name.size() > 2) return false;
  int t = 0;
  int r = 0;
  for (const char c : name) {
    if (c == 't' || c == 'T') {
      ++t;
    } else if (c == 'r' || c == 'R') {
      ++r;
    } else {
      return false;
    }
  }
  return t == 1 && r <= 1;
}

std::optional<StringStart> split_string_start(SourceView token_text) {
  const std::size_t quote_index = string_prefix(token_text).size();
  // A text made only of prefix letters, such as "rb", leaves no quote to read.
  if (quote_index >= token_text.size()) return std::nullopt;
  const char q = token_text[quote_index];
  if (q != '\'' && q != '"') return std::nullopt;
  // Three equal quotes open a triple string, so "''" starts a single-quoted one.
  const bool triple = token_text.size() >= quote_index + 3 && token_text[quote_index + 1] == q &&
                      token_text[quote_index + 2] == q;
  const std::size_t quote_size = triple ? 3 : 1;
  StringStart start;
  start.prefix = std::string(token_text.substr(0, quote_index));
  start.quote = token_text.substr(quote_index, quote_size);
  start.quote_index = quote_index;
  start.body_start = quote_index + quote_size;
  return start;
}

std::optional<StringParts> split_string_token(SourceView token_text) {
  auto start = split_string_start(token_text);
  if (!start) return std::nullopt;
  const std::size_t quote_size = start->quote.size();
  // The text must hold the opening and a separate closing quote run: "'''" needs six bytes and
  // fails.
  if (token_text.size() < start->body_start + quote_size) return std::nullopt;
  if (token_text.substr(token_text.size() - quote_size) != start->quote) return std::nullopt;
  StringParts parts;
  parts.prefix = std::move(start->prefix);
  parts.quote = start->quote;
  parts.quote_index = start->quote_index;
  // Body length is the size minus the closing quotes and body_start: u"""a\d""" has size 10 and
  // body_start 4, so the body is 3 bytes.
  parts.body =
      token_text.substr(start->body_start, token_text.size() - quote_size - start->body_start);
  return parts;
}

std::string_view quotes_named(SourceView quote) {
  const bool single = !quote.empty() && quote[0] == '\'';
  if (quote.size() == 3) return single ? "'''" : R"(""")";
  return single ? "'" : "\"";
}

}  // namespace ostrivane
