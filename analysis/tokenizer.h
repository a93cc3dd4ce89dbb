// A Python 3.12 tokenizer over a whole source text, matching CPython's tokenize module.
#pragma once

#include <vector>

#include "analysis/source_text.h"
#include "analysis/token.h"

namespace ostrivane {

/// Tokenizes the whole text. Gives every token up to and including ENDMARKER, or throws
/// LexicalError or IndentationError at the first failure (and then gives no tokens).
std::vector<Token> tokenize(SourceView src);

// A streaming form for callers that must not hold every token at once is declared here as
//   class Tokenizer { public: explicit Tokenizer(SourceView src); bool next(Token& out); };
// next() gives the tokens in order, false after ENDMARKER, and throws as tokenize() does.
// A caller that needs "all or nothing" keeps what it derives until next() returns false.

}  // namespace ostrivane
