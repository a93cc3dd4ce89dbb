// Shared by the fuzz targets: the input read as a source file, a short form of a text for
// messages, and a check that aborts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "analysis/source_text.h"

namespace ostrivane::fuzz {

/// One fuzz input: its bytes, and the text that reading a file with these bytes gives
/// (source_from_bytes, the program's own way from bytes to text).
struct Input {
  std::string_view bytes;
  SourceText text;
};

inline Input read_input(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  return {bytes, source_from_bytes(bytes)};
}

/// A short, readable form of a text for failure messages: UTF-8, at most 300 bytes.
inline std::string excerpt(SourceView text) {
  std::string s(text.substr(0, 300));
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
