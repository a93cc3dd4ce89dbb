// Placeholder until the tokenizer lands.
#include "analysis/tokenizer.h"

namespace ostrivane {

const char* token_kind_name(TokenKind kind) {
  static const char* const names[] = {"ENDMARKER", "NAME", "NUMBER", "STRING", "NEWLINE",
                                      "INDENT", "DEDENT", "OP", "COMMENT", "NL",
                                      "FSTRING_START", "FSTRING_MIDDLE", "FSTRING_END"};
  return names[static_cast<int>(kind)];
}

std::vector<Token> tokenize(SourceView) { throw LexicalError("not implemented", 1, 0); }

}  // namespace ostrivane
