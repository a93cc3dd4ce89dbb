// Names as a person or a parser should see them: quoted as git quotes paths when they could
// forge a line or drive a terminal.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ostrivane {

/// A file name made safe to show to a person or a parser, as git shows paths. A name that holds
/// a control character (C0, DEL, C1), a bidirectional control (U+061C, U+200E, U+200F,
/// U+202A-U+202E, U+2066-U+2069), U+2028, U+2029, bytes that are not valid UTF-8, a backslash
/// or a double quote is written in double quotes, with \a \b \t \n \v \f \r \" \\ and a
/// three-digit octal escape for every other byte of such a character or sequence; any other
/// name (non-ASCII letters included) is given unchanged. GNU patch and git read this form back
/// in diff headers. Never fails.
std::string quote_name(std::string_view name);

/// The path as a user should see it: quote_name of its bytes, but a path whose only reason to
/// be quoted is the backslashes that separate its names on Windows is given as it is.
std::string display_path(const std::filesystem::path& path);

/// display_path of a path's text.
std::string display_path_text(std::string_view path);

/// A place in a file as editors and GNU tools read it, "SHOWN:LINE:COLUMN", with shown the
/// file's name as already quoted, the line from 1 and the column (col counts from 0) from 1; a
/// place at line 0 (a whole file) has column 0.
std::string place_text(std::string_view shown, std::size_t line, std::size_t col);

}  // namespace ostrivane
