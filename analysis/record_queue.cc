// The waiting records of the string finder: settled by "# noqa" comments, then given in order.
#include "analysis/record_queue.h"

#include <algorithm>

#include "analysis/noqa.h"

namespace ostrivane {

void RecordQueue::settle(const Token& token, SourceView text) {
  const bool comment = token.kind == TokenKind::COMMENT;
  const bool noqa_comment = comment && is_noqa_comment(token_text(text, token));
  for (std::size_t k = unsettled; k < waiting.size(); ++k) {
    Waiting& w = waiting[k];
    if (w.settled) continue;
    if (w.closing_line < token.line) {
      w.settled = true;
    } else if (comment && w.closing_line == token.line) {
      w.settled = true;
      w.suppressed = noqa_comment;
    } else {
      break;
    }
  }
  while (unsettled < waiting.size() && waiting[unsettled].settled) ++unsettled;
}

void RecordQueue::order_from(std::size_t first) {
  // A number already given is clamped to the front, so first minus given becomes a deque index; a
  // range of at most one record needs no sort.
  if (first < given) first = given;
  if (first - given + 1 >= waiting.size()) return;
  std::stable_sort(
      waiting.begin() + static_cast<std::ptrdiff_t>(first - given), waiting.end(),
      [](const Waiting& a, const Waiting& b) { return a.hit.byte_start < b.hit.byte_start; });
  // Sorting can put settled records behind unsettled ones, so the count is rebuilt from the front.
  unsettled = 0;
  while (unsettled < waiting.size() && waiting[unsettled].settled) ++unsettled;
}

void RecordQueue::settle_all() {
  for (Waiting& w : waiting) w.settled = true;
  unsettled = waiting.size();
}

bool RecordQueue::give(const RecordTake& take) {
  while (!waiting.empty() && waiting.front().settled) {
    Waiting& w = waiting.front();
    if (!w.suppressed && !take(w.hit, w.repair)) {
      // given moves past every dropped record, so next_number keeps counting in source order.
      given += waiting.size();
      waiting.clear();
      unsettled = 0;
      return false;
    }
    waiting.pop_front();
    ++given;
    if (unsettled > 0) --unsettled;
  }
  return true;
}

}  // namespace ostrivane
