// tokdump: prints the token stream of Python files, one token a line, in the form tokdump.py
// prints CPython's, so that the two can be compared line by line.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "analysis/source_text.h"
#include "analysis/token.h"
#include "analysis/tokenizer.h"
#include "analysis/utf8.h"

namespace {

using ostrivane::SourceText;

// The text as the program reads a file: the same function from bytes to text.
SourceText read_source(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  ok = static_cast<bool>(in);
  return ostrivane::source_from_bytes(bytes.str());
}

// Printable ASCII as is; a backslash, a quote and everything else as an escape, each code
// point as decoding with replacement gives it.
void append_escaped(std::string& out, std::string_view utf8) {
  static const char hex[] = "0123456789abcdef";
  out += '\'';
  for (char32_t c : ostrivane::decode_utf8(utf8).text) {
    if (c == U'\\' || c == U'\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      int digits = c < 0x100 ? 2 : c < 0x10000 ? 4 : 8;
      out += '\\';
      out += digits == 2 ? 'x' : digits == 4 ? 'u' : 'U';
      for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xF];
    }
  }
  out += '\'';
}

std::string dump(ostrivane::SourceView src) {
  std::string out;
  try {
    ostrivane::Tokenizer tokenizer(src);
    ostrivane::CodePointCounter counter(src);
    ostrivane::Token token;
    while (tokenizer.next(token)) {
      // Columns in code points, counted forward along the text.
      const auto col =
          static_cast<std::uint32_t>(counter.at(token.start, token.start - token.col).col);
      const ostrivane::TextPosition end = ostrivane::token_end(src, token, col);
      out += ostrivane::token_kind_name(token.kind);
      out += ' ';
      append_escaped(out, ostrivane::token_text(src, token));
      out += ' ' + std::to_string(token.line) + ',' + std::to_string(col) + ' ' +
             std::to_string(end.line) + ',' + std::to_string(end.col) + '\n';
    }
  } catch (const ostrivane::LexicalError& e) {
    out = "TokenError ";
    append_escaped(out, e.message);
    out += ' ' + std::to_string(e.line) + ',' + std::to_string(e.col) + '\n';
  } catch (const ostrivane::IndentationError& e) {
    out = e.tab_error ? "TabError " : "IndentationError ";
    append_escaped(out, e.message);
    out += ' ' + std::to_string(e.line) + ",-\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: tokdump FILE...\n"
                 "Prints '== FILE', then one line per token (KIND 'text' line,col "
                 "end_line,end_col) or one failure line (CLASS 'message' line,col).\n";
    return 2;
  }
  std::ios::sync_with_stdio(false);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    bool ok = false;
    const SourceText src = read_source(argv[i], ok);
    std::cout << "== " << argv[i] << '\n';
    if (!ok) {
      std::cout << "OSError 'cannot read' 0,0\n";
      status = 1;
      continue;
    }
    std::cout << dump(src);
  }
  std::cout.flush();
  return status;
}
