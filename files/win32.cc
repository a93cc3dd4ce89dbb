// Names, error texts and opens for the Windows file layer.
#include "files/win32.h"

#include <winternl.h>

#include <vector>

#include "analysis/utf8.h"
#include "files/file_error.h"

namespace ostrivane {

namespace {

// A path with this prefix skips the system's own parsing and length limit; long_path leaves a path
// that already has it unchanged.
constexpr std::wstring_view LONG_PREFIX = L"\\\\?\\";
constexpr std::wstring_view LONG_UNC_PREFIX = L"\\\\?\\UNC\\";

// The path (its separators '\') made absolute and given the \\?\ prefix, so that no length
// limit applies to it.
std::wstring long_path(std::wstring path) {
  if (path.starts_with(LONG_PREFIX)) return path;
  std::wstring full = full_path(path);
  if (full.empty()) return path;
  // \\srv\share\x becomes \\?\UNC\srv\share\x: the two leading backslashes are dropped because the
  // prefix supplies them.
  if (full.starts_with(L"\\\\")) return std::wstring(LONG_UNC_PREFIX) + full.substr(2);
  return std::wstring(LONG_PREFIX) + full;
}

// The name the system gives the object open as handle; "" when it cannot say.
std::wstring object_name(NativeHandle handle) {
  // 64 KiB, kept as 64-bit words so that the UNICODE_STRING read from its start is suitably
  // aligned.
  std::vector<std::uint64_t> room(8192);
  ULONG length = 0;
  if (::NtQueryObject(handle, static_cast<OBJECT_INFORMATION_CLASS>(1), room.data(),
                      static_cast<ULONG>(room.size() * sizeof(std::uint64_t)), &length) < 0) {
    return L"";
  }
  const auto* name = reinterpret_cast<const UNICODE_STRING*>(room.data());
  return std::wstring(name->Buffer, name->Length / sizeof(wchar_t));
}

std::uint64_t time_value(LARGE_INTEGER time) { return static_cast<std::uint64_t>(time.QuadPart); }

}  // namespace

std::wstring wide_of(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: below 0x80 one byte, 0xC0 to 0xDF two, 0xE0 to 0xEF three,
    // 0xF0 and up four; a continuation byte as lead gives 0, which counts as invalid.
    std::size_t length = byte < 0x80    ? 1
                         : byte >= 0xF0 ? 4
                         : byte >= 0xE0 ? 3
                         : byte >= 0xC0 ? 2
                                        : 0;
    char32_t c = length == 1   ? byte
                 : length == 2 ? byte & 0x1F
                 : length == 3 ? byte & 0x0F
                               : byte & 0x07;
    // A sequence cut off by the end of the text is invalid.
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      // Each further byte must have the form 10xxxxxx and adds six bits; surrogates are not
      // refused, so ED A0 80 gives 0xD800, a lone surrogate, which is how a WTF-8 name converts
      // back.
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // Only the first byte of a bad sequence is replaced and the scan resumes at the next byte, so
    // each stray byte gives one U+FFFD; F4 90 80 80 decodes to 0x110000 and is refused as well.
    if (!valid || c > 0x10FFFF) {
      out += static_cast<wchar_t>(0xFFFD);  // not even WTF-8: no name holds it
      ++i;
      continue;
    }
    // 0x1D518 minus 0x10000 is 0xD518, which gives 0xD800 + 0x35 = 0xD835 and 0xDC00 + 0x118 =
    // 0xDD18.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
    i += length;
  }
  return out;
}

std::string utf8_of(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Only a high surrogate directly followed by a low one is joined; any other surrogate is
    // passed on as its own code point.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // 0xD835 0xDD18 gives 0x10000 + (0x35 << 10) + 0x118 = 0x1D518.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    append_code_point(out, c);
  }
  return out;
}

std::wstring full_path(const std::wstring& path) {
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return L"";
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  // On success the second call returns the length without the null, so a result of needed or more
  // means the answer no longer fit, and the path is reported as unknown.
  if (length == 0 || length >= needed) return L"";
  full.resize(length);
  return full;
}

std::string system_error_text(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? utf8_of(std::wstring_view(buffer, length)) : std::string();
  ::LocalFree(buffer);
  // System texts end in a period and a line break, which would read badly inside "cannot open
  // PATH: REASON".
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text.empty() ? "Windows error " + std::to_string(error) : text;
}

void fail_windows(std::string_view what, const std::filesystem::path& path, DWORD error) {
  fail(what, path, system_error_text(error), static_cast<int>(error));
}

Fd open_at(NativeHandle dir, std::string_view name, const OpenRequest& request, DWORD& error) {
  const bool by_path = dir == CURRENT_FOLDER;
  std::wstring wide = wide_of(name);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  // Only a path is made absolute; a name under dir stays relative, since the native call resolves
  // it against that handle.
  if (by_path) wide = long_path(std::move(wide));
  // The system's own name for a \\?\ path.
  if (by_path && wide.starts_with(LONG_PREFIX)) wide.replace(0, 4, L"\\??\\");
  // UNICODE_STRING lengths are 16-bit byte counts, so a name over 0xFFF0 bytes, which is 32760
  // characters, cannot be passed.
  if (wide.size() * sizeof(wchar_t) > 0xFFF0) {
    error = ERROR_FILENAME_EXCED_RANGE;
    return Fd();
  }
  UNICODE_STRING object_name;
  object_name.Buffer = wide.data();
  object_name.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  object_name.MaximumLength = object_name.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE,
                             by_path ? nullptr : dir, nullptr);
  ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT;
  // A folder opened with FILE_NON_DIRECTORY_FILE fails as access denied, which read_file_bytes
  // then tells apart from a real denial.
  options |= request.folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE;
  if (!request.follow) options |= FILE_OPEN_REPARSE_POINT;
  IO_STATUS_BLOCK status_block;
  HANDLE handle = nullptr;
  const NTSTATUS status = ::NtCreateFile(&handle, request.access | SYNCHRONIZE, &attributes,
                                         &status_block, nullptr, FILE_ATTRIBUTE_NORMAL,
                                         request.share, request.disposition, options, nullptr, 0);
  if (status < 0) {
    error = ::RtlNtStatusToDosError(status);
    return Fd();
  }
  return Fd(handle);
}

std::string final_path_of(NativeHandle handle) {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length =
      ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  // When MAX_PATH is too small, the call returns the size needed with its null; the second call
  // then returns the length without it, which becomes the final size.
  if (length > path.size()) {
    path.resize(length);
    path.resize(::GetFinalPathNameByHandleW(handle, path.data(), length, 0));
  } else if (length > 0) {
    path.resize(length);
  } else if (::GetLastError() == ERROR_MORE_DATA) {
    // Wine's answer for a path longer than MAX_PATH: the object's own name tells, in the
    // \??\ form.
    path = object_name(handle);
    if (!path.starts_with(L"\\??\\")) return "";
    path.replace(0, 4, LONG_PREFIX);
  } else {
    return "";
  }
  // \\?\UNC\srv\share becomes \\srv\share, and a plain \\?\C:\x becomes C:\x.
  if (path.starts_with(LONG_UNC_PREFIX))
    return "\\\\" + utf8_of(path.substr(LONG_UNC_PREFIX.size()));
  if (path.starts_with(LONG_PREFIX)) return utf8_of(path.substr(LONG_PREFIX.size()));
  return utf8_of(path);
}

bool handle_info(NativeHandle handle, FileState& info, DWORD& error) {
  BY_HANDLE_FILE_INFORMATION by_handle;
  FILE_BASIC_INFO basic;
  if (!::GetFileInformationByHandle(handle, &by_handle) ||
      !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    error = ::GetLastError();
    return false;
  }
  // The volume serial number and the index joined from its high and low halves identify the file
  // itself, whatever name opened it.
  info.id = {by_handle.dwVolumeSerialNumber,
             (std::uint64_t{by_handle.nFileIndexHigh} << 32) | by_handle.nFileIndexLow};
  info.size = (std::uint64_t{by_handle.nFileSizeHigh} << 32) | by_handle.nFileSizeLow;
  info.written = time_value(basic.LastWriteTime);
  info.changed = time_value(basic.ChangeTime);
  info.links = by_handle.nNumberOfLinks;
  info.attributes = by_handle.dwFileAttributes;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  // The tag is asked for only on a reparse point, and failing to get it is not an error.
  if ((info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
    info.reparse_tag = tag.ReparseTag;
  }
  return true;
}

}  // namespace ostrivane
