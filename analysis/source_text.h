// The text of one source file: its UTF-8 bytes as read, every line end a single line feed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrivane {

/// UTF-8 bytes with LF line ends. Bytes that are not valid UTF-8 stay as they are; everything
/// that counts characters reads each maximal invalid sequence as one U+FFFD, as Python's
/// errors="replace" decodes it.
using SourceText = std::string;
using SourceView = std::string_view;

/// Turns CR LF and lone CR into LF in place in the `size` bytes at `data`, and returns the new
/// size. CR is never part of a multi-byte UTF-8 sequence, so this gives the same text as
/// translating after decoding. Never fails.
std::size_t translate_line_ends(char* data, std::size_t size);

/// translate_line_ends over a whole string.
void translate_line_ends(SourceText& bytes);

/// The text that reading a file with these bytes gives: the one way from a file's bytes to the
/// text the tokenizer reads. Never fails.
SourceText source_from_bytes(std::string_view bytes);

}  // namespace ostrivane
