// Reading and writing source files as text.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "analysis/source_text.h"
#include "files/display_name.h"
#include "files/fd.h"
#include "files/file_error.h"
#include "files/source_encoding.h"

namespace ostrivane {

struct TextFile {
  SourceText text;  // the bytes as read, line ends translated to single line feeds
};

/// Memory that reads of one file after another reuse, so that a scan does not allocate and
/// fault in fresh pages for every file. It keeps the size of the largest file read.
struct ReadBuffer {
  std::string bytes;        // its size is the room that reads may fill; it only ever grows
  std::string decoded;      // the text of a file in another encoding than UTF-8
  SourceEncoding encoding;  // the encoding of the file read last
};

/// The text of the first size bytes of buffer.bytes, as read_text_file reads a file's bytes:
/// decoded to UTF-8 into buffer.decoded when a coding comment declares another encoding, else
/// the bytes themselves with their line ends translated in place; buffer.encoding tells which.
/// Throws EncodingError for an encoding that Python refuses or bytes not valid in it.
SourceView text_in_buffer(std::size_t size, ReadBuffer& buffer);

/// Reads a regular file's bytes, decodes them to UTF-8 when a coding comment declares another
/// encoding (decode_source; without one, invalid UTF-8 and a BOM stay as they are) and
/// translates CR LF and lone CR to LF (source_from_bytes). An encoding that Python refuses,
/// or bytes not valid in the declared one, throw FileError ("cannot read PATH: REASON"). Throws
/// FileError when the path is not a regular file (a FIFO or device is never opened for reading, so
/// this never blocks) or cannot be opened or read.
TextFile read_text_file(const std::filesystem::path& path);

/// read_text_file into a reused buffer: the text stays valid until the next read into it.
SourceView read_text_file(const std::filesystem::path& path, ReadBuffer& buffer);

/// read_text_file of the file name in the folder open as dir (CURRENT_FOLDER: the current one),
/// named shown in messages.
TextFile read_text_file_at(NativeHandle dir, const std::string& name,
                           const std::filesystem::path& shown);

/// read_text_file_at into a reused buffer, as read_text_file with a buffer.
SourceView read_text_file_at(NativeHandle dir, const std::string& name,
                             const std::filesystem::path& shown, ReadBuffer& buffer);

}  // namespace ostrivane
