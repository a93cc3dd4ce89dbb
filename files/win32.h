// What the Windows file layer shares: names converted between UTF-8 and UTF-16, system error
// texts, and opening files by path or relative to an open folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "files/collect.h"
#include "files/fd.h"
#include "files/file_site.h"

namespace ostrivane {

/// UTF-16 of text. Text that is not valid UTF-8 is read as WTF-8 (a lone surrogate encoded as
/// if it were a character), so that every name utf8_of gives converts back to itself.
std::wstring wide_of(std::string_view text);

/// UTF-8 of text; a lone surrogate (a name that is not valid UTF-16) becomes its three-byte
/// WTF-8 form, which display_path shows escaped and wide_of turns back into the same name.
std::string utf8_of(std::wstring_view text);

/// path made absolute from the current folder, as Win32 reads a path (which trims trailing dots
/// and blanks of its names); "" when the system cannot say.
std::wstring full_path(const std::wstring& path);

/// The system's text of a Windows error code, e.g. "Access is denied".
std::string system_error_text(DWORD error);

/// Throws FileError "WHAT PATH: REASON", REASON the system's text of error.
[[noreturn]] void fail_windows(std::string_view what, const std::filesystem::path& path,
                               DWORD error);

/// How open_at opens a name.
struct OpenRequest {
  ACCESS_MASK access = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  ULONG disposition = 1;  // FILE_OPEN; FILE_CREATE is 2
  bool folder = false;    // only a folder (else anything but a folder)
  bool follow = true;     // false: a link or junction is opened itself, not what it leads to
};

/// Opens name (a path relative to the folder open as dir, '/' or '\' between its names; or,
/// with dir CURRENT_FOLDER, a path of any length) as asked; NO_HANDLE with error set to the
/// Windows error code when it cannot be.
Fd open_at(NativeHandle dir, std::string_view name, const OpenRequest& request, DWORD& error);

/// The full path of what handle is open on, as the system names it after every link, without
/// the \\?\ prefix (a share as \\server\share); "" when the system cannot say.
std::string final_path_of(NativeHandle handle);

/// What the system says of the open file: identity, size, times, links, attributes; false with
/// error set when it cannot say.
bool handle_info(NativeHandle handle, FileState& info, DWORD& error);

/// True for a reparse point that leads elsewhere: a symbolic link, a junction, a WSL link, or
/// one whose tag is not known (Wine shows a Unix link to a folder so). Other reparse points
/// (OneDrive's placeholders, deduplicated or compressed files) are the files themselves.
inline bool is_link(std::uint32_t attributes, std::uint32_t reparse_tag) {
  constexpr std::uint32_t WSL_LINK = 0xA000001D;  // IO_REPARSE_TAG_LX_SYMLINK
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (reparse_tag == 0 || reparse_tag == IO_REPARSE_TAG_SYMLINK ||
          reparse_tag == IO_REPARSE_TAG_MOUNT_POINT || reparse_tag == WSL_LINK);
}
inline bool is_link(const FileState& state) { return is_link(state.attributes, state.reparse_tag); }
inline bool is_folder(std::uint32_t attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace ostrivane
