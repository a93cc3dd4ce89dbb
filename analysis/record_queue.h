// Records that wait, in source order, until nothing can change them any more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "analysis/hit.h"
#include "analysis/source_text.h"
#include "analysis/token.h"

namespace ostrivane {

/// A receiver of records that says whether it takes more: false stops the giving.
using RecordTake = std::function<bool(Hit&, EscapeRepair&)>;

/// A record made inside an f-string waits until the outermost one closes (a later `=` of a
/// field can still change it); with noqa, each waits until the line of its closing quotes has
/// ended, to tell whether a "# noqa" comment suppresses it. Records are numbered from 0 in
/// source order, given or not.
struct RecordQueue {
  struct Waiting {
    Hit hit;
    EscapeRepair repair;
    std::uint32_t closing_line;  // where its closing quotes stand
    bool settled;                // whether a "# noqa" comment suppresses it is known
    bool suppressed;
  };

  std::deque<Waiting> waiting;
  std::size_t given = 0;      // the number of the first waiting record
  std::size_t unsettled = 0;  // waiting records before this one (from the front) are settled

  /// The number the next record pushed gets.
  std::size_t next_number() const { return given + waiting.size(); }

  void push(Hit hit, EscapeRepair repair, std::uint32_t closing_line, bool settled) {
    waiting.push_back(Waiting{std::move(hit), std::move(repair), closing_line, settled, false});
  }

  bool has_unsettled() const { return unsettled < waiting.size(); }

  /// A comment suppresses the waiting records whose closing quotes stand on its line, when
  /// is_noqa_comment holds for it, and ends that line; any token on a later line settles the
  /// records before it. The closing lines of the records rise with their order.
  void settle(const Token& token, SourceView text);

  /// Puts the waiting records from number first on in source order (by byte_start): a literal
  /// inside an f-string's field is queued before the f-string, which ends after it.
  void order_from(std::size_t first);

  /// At the end of the text every record is settled: no comment follows.
  void settle_all();

  /// Gives the settled records at the front to take, leaving out the suppressed ones. When
  /// take refuses one, the queue is emptied and false returned.
  bool give(const RecordTake& take);
};

}  // namespace ostrivane
