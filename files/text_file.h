// Reading and writing source files as text.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "analysis/source_text.h"
#include "files/source_encoding.h"

namespace ostrivane {

/// A failure to open, read or write a file; what() names the file and says what went wrong.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
  FileError(const std::string& what, int error) : std::runtime_error(what), error(error) {}
  int error = 0;  // the errno value behind it, when there is one
};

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

/// What a write does when the path it is given is a symbolic link.
enum class LinkMode {
  follow,   // write the file at the end of the link chain; the links stay as they are
  replace,  // replace the link itself with a regular file; its target is never touched
};

/// Reads a regular file's bytes, decodes them to UTF-8 when a coding comment declares another
/// encoding (decode_source; without one, invalid UTF-8 and a BOM stay as they are) and
/// translates CR LF and lone CR to LF (source_from_bytes). An encoding that Python refuses,
/// or bytes not valid in the declared one, throw FileError ("cannot read PATH: REASON"). Throws
/// FileError when the path is not a regular file (a FIFO or device is never opened for reading, so
/// this never blocks) or cannot be opened or read.
TextFile read_text_file(const std::filesystem::path& path);

/// read_text_file into a reused buffer: the text stays valid until the next read into it.
SourceView read_text_file(const std::filesystem::path& path, ReadBuffer& buffer);

/// read_text_file of the file name in the folder open as dir (AT_FDCWD: the current folder),
/// named shown in messages.
TextFile read_text_file_at(int dir, const std::string& name, const std::filesystem::path& shown);

/// read_text_file_at into a reused buffer, as read_text_file with a buffer.
SourceView read_text_file_at(int dir, const std::string& name, const std::filesystem::path& shown,
                             ReadBuffer& buffer);

/// Replaces the file's whole content with the text's bytes, or creates it,
/// atomically: afterwards the file holds either its old or its new content, and a symbolic
/// link stays a link whose target is updated (LinkMode::follow) or is itself replaced by the
/// new file (LinkMode::replace). The file gets the permission bits mode when given; otherwise
/// an existing file keeps its permissions and a new one gets 0666 less the umask. Throws
/// FileError on any failure, also when the path is a folder or a read-only file.
void write_text_file(const std::filesystem::path& path, SourceView text,
                     LinkMode links = LinkMode::follow,
                     std::optional<unsigned> mode = std::nullopt);

/// A file name made safe to show to a person or a parser, as git shows paths. A name that holds
/// a control character (C0, DEL, C1), a bidirectional control (U+061C, U+200E, U+200F,
/// U+202A-U+202E, U+2066-U+2069), U+2028, U+2029, bytes that are not valid UTF-8, a backslash
/// or a double quote is written in double quotes, with \a \b \t \n \v \f \r \" \\ and a
/// three-digit octal escape for every other byte of such a character or sequence; any other
/// name (non-ASCII letters included) is given unchanged. GNU patch and git read this form back
/// in diff headers. Never fails.
std::string quote_name(std::string_view name);

/// The path as a user should see it: quote_name of its bytes.
std::string display_path(const std::filesystem::path& path);

}  // namespace ostrivane
