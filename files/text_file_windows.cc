// Reading a file's bytes through a folder handle.
#include "files/file_bytes.h"
#include "files/file_error.h"
#include "files/win32.h"

namespace ostrivane {

std::size_t read_file_bytes(NativeHandle dir, const std::string& name,
                            const std::filesystem::path& shown, ReadBuffer& buffer) {
  DWORD error = 0;
  const Fd file = open_at(dir, name, {.access = GENERIC_READ}, error);
  if (file.get() == NO_HANDLE) {
    if (error == ERROR_ACCESS_DENIED) {
      // A folder named x.py is refused as on every system, not as a denied open.
      const Fd any = open_at(dir, name, {.folder = true}, error);
      if (any.get() != NO_HANDLE) fail("cannot read", shown, "not a regular file");
    }
    fail_windows("cannot open", shown, error);
  }
  FileState state;
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) fail("cannot read", shown, "not a regular file");
  if (!handle_info(file.get(), state, error)) fail_windows("cannot read", shown, error);
  if (is_folder(state.attributes)) fail("cannot read", shown, "not a regular file");
  std::size_t size = 0;
  if (!read_to_end(file.get(), buffer.bytes, static_cast<std::size_t>(state.size), size)) {
    fail_windows("cannot read", shown, ::GetLastError());
  }
  return size;
}

}  // namespace ostrivane
