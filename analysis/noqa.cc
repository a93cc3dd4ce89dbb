// Suppression comments found from the token stream, never by searching the text.
#include "analysis/noqa.h"

#include <algorithm>

namespace ostrivane {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\f'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Whether the text from one '#' is a noqa that covers W605.
bool noqa_at(SourceView text) {
  std::size_t i = 1;
  while (i < text.size() && is_space(text[i])) ++i;
  static constexpr std::string_view NOQA = "NOQA";
  for (const char c : NOQA) {
    if (i >= text.size() || upper(text[i]) != c) return false;
    ++i;
  }
  if (i == text.size()) return true;
  if (text[i] != ':') return !is_letter(text[i]) && !is_digit(text[i]) && text[i] != '_';
  ++i;
  bool any_code = false;
  for (;;) {
    while (i < text.size() && (is_space(text[i]) || text[i] == ',')) ++i;
    const std::size_t start = i;
    while (i < text.size() && is_letter(text[i])) ++i;
    const std::size_t digits = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (digits == start || i == digits) break;
    any_code = true;
    const SourceView code = text.substr(start, i - start);
    if (code.size() == NOQA_CODE.size() &&
        std::equal(code.begin(), code.end(), NOQA_CODE.begin(),
                   [](char a, char b) { return upper(a) == b; })) {
      return true;
    }
  }
  // "# noqa:" with no code after it is a bare noqa, as flake8 reads it.
  return !any_code;
}

}  // namespace

bool is_noqa_comment(SourceView comment) {
  for (std::size_t at = comment.find('#'); at != SourceView::npos; at = comment.find('#', at + 1)) {
    if (noqa_at(comment.substr(at))) return true;
  }
  return false;
}

}  // namespace ostrivane
