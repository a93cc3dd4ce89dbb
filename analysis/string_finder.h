// Finds the triple-quoted literals of one source text through its token stream.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "analysis/hit.h"
#include "analysis/literal_walk.h"
#include "analysis/source_text.h"

namespace ostrivane {

/// A receiver of records, each with its escape repair.
using RecordSink = std::function<void(Hit&, EscapeRepair&)>;

/// Hands on_hit every triple-quoted literal that analyze_body does not skip, in source order,
/// each with its escape repair: for a "review" literal that warns, the backslashes to double
/// or the reason it is left alone; otherwise empty.
///
/// A lexical failure of the tokenizer gives only one "review" record with lexical_failure set
/// (records are held back until the text has tokenized to its end; past HELD_HITS of them the
/// text is tokenized once to check it and again to give them, so memory stays bounded by the
/// text). An IndentationError escapes, as does what on_hit throws.
///
/// An f-string is judged by its literal sections (analyze_sections); a name made of t or T and
/// at most one r or R right against a triple-quoted literal without prefix is that literal's
/// prefix (a Python 3.14 template string); a literal inside the expression of a
/// self-documenting replacement field ({expr=}) is "review" with SELF_DOCUMENTING_REASON. Each
/// record's warns tells whether CPython 3.12 reports an invalid escape in the literal.
///
/// A byte-order mark at the start is left out of the analysis, as Python leaves it out (the
/// tokenizer would read it as part of a name, so that \uFEFFr"""...""" would look like a name
/// and a literal without prefix); the positions still count it (one character of three bytes on
/// the first line).
void find_triple_strings(SourceView src, const RecordSink& on_hit, FindOptions options = {});

/// The records of find_triple_strings with default options, as a list.
std::vector<Hit> find_triple_strings(SourceView src);

/// The number of records find_triple_strings holds back before it checks the whole text first.
inline constexpr std::size_t HELD_HITS = 4096;

}  // namespace ostrivane
