// The encoding of a Python source file (PEP 263): a coding comment on one of its first two
// lines or a UTF-8 byte-order mark decides it, as CPython 3.12 decides it.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ostrivane {

/// A source encoding that Python refuses or that cannot be decoded here; what() says why, as
/// Python says it where it can ("unknown encoding: NAME", "encoding problem: NAME with BOM",
/// "'NAME' is not a text encoding", "its bytes are not valid NAME (byte 0xNN at offset N)").
struct EncodingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// One name that CPython's codec registry accepts (normalised as encodings.search_function
/// normalises it), the codec it leads to and whether that is a text encoding.
struct PythonCodec {
  const char* name;
  const char* codec;
  bool text;
};
extern const PythonCodec PYTHON_CODECS[];  // sorted by name
extern const std::size_t PYTHON_CODEC_COUNT;

/// A single-byte codec as CPython decodes it: the character of each byte, 0xFFFF for a byte
/// that is not valid in it.
struct ByteCodec {
  const char* codec;
  char16_t characters[256];
};
extern const ByteCodec BYTE_CODECS[];
extern const std::size_t BYTE_CODEC_COUNT;

/// How a file's bytes become the text that Python reads.
struct SourceEncoding {
  std::string declared;    // the name in the coding comment ("" without one)
  std::string codec;       // the codec it leads to, as Python names it ("utf-8" without one)
  bool utf8 = true;        // the bytes are the text (read as UTF-8, as without a declaration)
  bool repairable = true;  // one byte per character and every ASCII byte is itself, so that an
                           // inserted r or backslash changes nothing else
};

/// The coding comment's name on line 1, or on line 2 when line 1 holds nothing but blanks or
/// a comment ("" when there is none), as CPython's tokenizer finds it: the first "coding"
/// followed by ':' or '=', blanks, and a name of letters, digits, '-', '_' and '.', in a line
/// whose first non-blank character is '#'.
std::string coding_declaration(std::string_view bytes);

/// The encoding of a file's bytes. Throws EncodingError, as Python refuses the file, for an
/// unknown codec, one that is not a text encoding, and a byte-order mark with a declaration
/// of another encoding.
SourceEncoding source_encoding(std::string_view bytes);

/// The bytes decoded as the encoding says, as UTF-8 (the bytes themselves when encoding.utf8).
/// Single-byte codecs are decoded byte by byte from a table that iconv gives for each byte, so
/// every byte is one character, as in Python (glibc's iconv would join some pairs into one);
/// the others through iconv. Throws EncodingError when a byte sequence is not valid in the
/// encoding, or iconv does not know it ("encoding NAME cannot be decoded here").
std::string decode_source(std::string_view bytes, const SourceEncoding& encoding);

}  // namespace ostrivane
