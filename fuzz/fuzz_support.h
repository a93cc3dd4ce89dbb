// Shared by the fuzz targets: bytes to source text as files are read, and a check that aborts.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "analysis/source_text.h"
#include "analysis/utf8.h"

namespace ostrivane::fuzz {

/// The source text that reading a file with these bytes gives: UTF-8 with replacement, then
/// CR LF and lone CR turned into LF (the same steps as read_text_file, minus the file).
inline SourceText source_from_bytes(std::string_view bytes) {
  const SourceText decoded = decode_utf8(bytes).text;
  SourceText out;
  out.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const char32_t c = decoded[i];
    if (c != U'\r') {
      out.push_back(c);
    } else {
      out.push_back(U'\n');
      if (i + 1 < decoded.size() && decoded[i + 1] == U'\n') ++i;
    }
  }
  return out;
}

/// A short, readable form of a text for failure messages: UTF-8, at most 300 bytes.
inline std::string excerpt(SourceView text) {
  std::string s = encode_utf8(text.substr(0, 300));
  if (text.size() > 300) s += "...";
  return s;
}

/// Stops the run with a message when an invariant does not hold; libFuzzer then saves the
/// input that broke it.
[[noreturn]] inline void fail(const std::string& what, SourceView src) {
  std::fprintf(stderr, "\nINVARIANT BROKEN: %s\nsource: %s\n", what.c_str(), excerpt(src).c_str());
  std::abort();
}

inline void check(bool ok, const std::string& what, SourceView src) {
  if (!ok) fail(what, src);
}

}  // namespace ostrivane::fuzz
