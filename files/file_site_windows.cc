// Reaching one file through folder handles, and backing it up and replacing its content so
// that what is written is the file that was read. The file is held open from the read to the
// end of the repair with only reading shared, so no other program writes, renames or deletes
// it meanwhile, and its content is rewritten through that handle: the file keeps its security
// descriptor, attributes, streams and hard links as they are.
#include <winternl.h>
// After windows.h, which it needs:
#include <aclapi.h>

#include <cerrno>
#include <random>
#include <vector>

#include "files/collect_parts.h"
#include "files/file_error.h"
#include "files/file_site.h"
#include "files/path_text.h"
#include "files/win32.h"

namespace ostrivane {

namespace fs = std::filesystem;

namespace {

// How many links a path may lead through before it is refused.
constexpr int MOST_LINKS = 32;
// How many fresh temporary names to try before giving up.
constexpr int TEMP_ATTEMPTS = 100;

std::vector<std::string> parts_of(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of(PATH_SEPARATORS, start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The part of real below the folder root_real ("" for the folder itself), or nothing when real
// is not inside it.
std::optional<std::string> below(const std::string& real, const std::string& root_real) {
  if (real == root_real) return "";
  const std::optional<std::string_view> rest = path_below(real, root_real);
  if (!rest) return std::nullopt;
  return std::string(*rest);
}

[[noreturn]] void fail_outside(const fs::path& path, const std::string& real,
                               const FolderRoot& root) {
  fail("cannot fix", path,
       "it leads to " + display_path(real) + ", outside the folder " + display_path(root.path));
}

Fd open_folder_at(NativeHandle dir, const std::string& name, bool follow, DWORD& error) {
  return open_at(dir, name,
                 {.access = FILE_LIST_DIRECTORY | FILE_TRAVERSE, .folder = true, .follow = follow},
                 error);
}

// The folder open as dir again, as a handle of its own.
Fd reopen_folder(NativeHandle dir, const fs::path& shown) {
  DWORD error = 0;
  Fd again = open_folder_at(dir, "", true, error);
  if (again.get() == NO_HANDLE) fail_windows("cannot open", shown, error);
  return again;
}

FileState state_of(NativeHandle handle, const fs::path& shown) {
  FileState state;
  DWORD error = 0;
  if (!handle_info(handle, state, error)) fail_windows("cannot read", shown, error);
  return state;
}

// The part below root's real path of the real path of what handle is open on; refused when
// it lies outside root.
std::string real_below(NativeHandle handle, const fs::path& shown, const FolderRoot& root) {
  const std::string real = final_path_of(handle);
  if (real.empty()) fail_windows("cannot open", shown, ::GetLastError());
  const std::optional<std::string> rest = below(real, root.real);
  if (!rest) fail_outside(shown, real, root);
  return *rest;
}

// The part below root's real path of what a link or junction in dir leads to, checked to lie
// inside root.
std::string inside_target(NativeHandle dir, const std::string& name, bool folder,
                          const fs::path& path, const FolderRoot& root) {
  DWORD error = 0;
  const Fd target = open_at(dir, name, {.folder = folder}, error);
  if (target.get() == NO_HANDLE) fail_windows("cannot open", path, error);
  return real_below(target.get(), path, root);
}

// Opens the folder at parts below root, each name from its parent without following links; a
// link or junction on the way is followed only to a place inside root, from root again.
Fd open_below(const FolderRoot& root, const std::vector<std::string>& parts, const fs::path& shown,
              int& links) {
  Fd dir = reopen_folder(root.fd.get(), shown);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    DWORD error = 0;
    Fd next = open_folder_at(dir.get(), parts[i], false, error);
    if (next.get() == NO_HANDLE) fail_windows("cannot open", shown, error);
    if (is_link(state_of(next.get(), shown))) {
      if (++links > MOST_LINKS) fail("cannot open", shown, "too many levels of links");
      std::string rest = inside_target(dir.get(), parts[i], true, shown, root);
      for (std::size_t k = i + 1; k < parts.size(); ++k) rest = join_path(rest, parts[k]);
      return open_below(root, parts_of(rest), shown, links);
    }
    // A link that the system follows without showing it (Wine's view of a Unix link) is
    // caught by where the folder really is.
    real_below(next.get(), shown, root);
    dir = std::move(next);
  }
  return dir;
}

// Locates the file at rel below root: its folder through open_below, and a link in its place
// followed only to a file inside root. The backup goes to the folder of the name given.
void locate_below(FileSite& site, const std::string& rel, const FolderRoot& root, int& links) {
  std::vector<std::string> parts = parts_of(rel);
  if (parts.empty()) fail("cannot read", site.shown, "not a regular file");
  const std::string last = parts.back();
  parts.pop_back();
  Fd dir = open_below(root, parts, site.shown, links);
  if (site.backup_dir.get() == NO_HANDLE) site.backup_dir = reopen_folder(dir.get(), site.shown);
  DWORD error = 0;
  const Fd file = open_at(dir.get(), last, {.follow = false}, error);
  if (file.get() == NO_HANDLE) fail_windows("cannot open", site.shown, error);
  if (is_link(state_of(file.get(), site.shown))) {
    if (++links > MOST_LINKS) fail("cannot open", site.shown, "too many levels of links");
    locate_below(site, inside_target(dir.get(), last, false, site.shown, root), root, links);
    return;
  }
  site.real_shown = join_path(root.real, real_below(file.get(), site.shown, root));
  site.dir = std::move(dir);
  site.name = last;
}

// Opens the folder at real (a full path) and checks that it is still that folder.
Fd open_real_folder(const std::string& real, const fs::path& shown) {
  DWORD error = 0;
  Fd dir = open_folder_at(CURRENT_FOLDER, real, true, error);
  if (dir.get() == NO_HANDLE) fail_windows("cannot open", shown, error);
  if (final_path_of(dir.get()) != real) throw ChangedError(shown);
  return dir;
}

bool write_all(NativeHandle file, std::string_view bytes) {
  LARGE_INTEGER start{};
  if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!::WriteFile(file, bytes.data(), asked, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// Writes bytes as the whole content of the open file and puts them on disk.
bool write_content(NativeHandle file, std::string_view bytes) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(bytes.size());
  return write_all(file, bytes) &&
         ::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) &&
         ::FlushFileBuffers(file);
}

// Gives the open file (opened with DELETE) the name new_name in the folder open as dir, its own.
bool rename_handle(NativeHandle dir, NativeHandle file, const std::string& new_name, bool replace) {
  const std::wstring name = wide_of(new_name);
  std::vector<char> room(sizeof(FILE_RENAME_INFORMATION) + (name.size() + 1) * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(room.data());
  info->ReplaceIfExists = replace;
  info->RootDirectory = dir;
  info->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  IO_STATUS_BLOCK status_block;
  const NTSTATUS status = ::NtSetInformationFile(
      file, &status_block, info, static_cast<ULONG>(room.size()), FileRenameInformation);
  if (status < 0) ::SetLastError(::RtlNtStatusToDosError(status));
  return status >= 0;
}

bool delete_handle(NativeHandle file) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

Fd open_for_moving(NativeHandle dir, const std::string& name, DWORD& error) {
  return open_at(dir, name,
                 {.access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, .follow = false},
                 error);
}

// Removes the file name in dir; a read-only one (an earlier backup may be) loses that first.
bool remove_at(NativeHandle dir, const std::string& name) {
  DWORD error = 0;
  const Fd file = open_for_moving(dir, name, error);
  if (file.get() == NO_HANDLE) return false;
  if (delete_handle(file.get())) return true;
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic) &&
         delete_handle(file.get());
}

// A new file beside name in dir, under a fresh temporary name, open for writing and deleting.
struct NewFile {
  Fd fd;
  std::string name;
};

NewFile create_beside(NativeHandle dir, const std::string& name, DWORD& error) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < TEMP_ATTEMPTS; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%012llx",
                  static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    NewFile made{Fd(), "." + name.substr(0, 200) + "." + suffix + ".tmp"};
    made.fd = open_at(dir, made.name,
                      {.access = GENERIC_WRITE | DELETE | WRITE_DAC,
                       .share = 0,
                       .disposition = FILE_CREATE,
                       .follow = false},
                      error);
    if (made.fd.get() != NO_HANDLE) return made;
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return {};
}

// Gives the file open as to the access list (DACL) of the file open as from, protected from
// the entries its folder passes down; false with the error set when either cannot be done.
bool copy_access_list(NativeHandle from, NativeHandle to) {
  PACL access = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = ::GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  &access, nullptr, &descriptor);
  if (error == ERROR_SUCCESS) {
    error = ::SetSecurityInfo(to, SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, access, nullptr);
    ::LocalFree(descriptor);
  }
  ::SetLastError(error);
  return error == ERROR_SUCCESS;
}

void refuse_read_only(const FileSite& site, const FileState& state) {
  if ((state.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    fail("cannot write", site.shown, "the file is read-only");
  }
}

bool same_state(const FileState& a, const FileState& b) {
  return a.id == b.id && a.size == b.size && a.written == b.written && a.changed == b.changed;
}

}  // namespace

Fd open_parent_of_long_path(const std::string& path, NativeHandle base) {
  const std::size_t last = path.find_last_of(PATH_SEPARATORS);
  std::string parent = last == std::string::npos ? "" : path.substr(0, last == 0 ? 1 : last);
  if (parent.empty() && base == CURRENT_FOLDER) parent = ".";
  DWORD error = 0;
  Fd dir = open_folder_at(base, parent, true, error);
  if (dir.get() == NO_HANDLE) fail_windows("cannot open", path, error);
  return dir;
}

FileSite locate_file(const fs::path& path, const FolderRoot* root) {
  FileSite site;
  site.shown = path;
  site.root = root;
  site.backup_shown = path;
  site.backup_shown += ".bak";
  const std::string text = path_text(path);
  const std::size_t last = text.find_last_of(PATH_SEPARATORS);
  site.backup_name = text.substr(last == std::string::npos ? 0 : last + 1) + ".bak";
  if (root != nullptr) {
    const std::optional<std::string_view> rel = path_below(text, *root);
    if (!rel) fail("cannot fix", path, "it is not in the folder " + display_path(root->path));
    int links = 0;
    locate_below(site, std::string(*rel), *root, links);
    return site;
  }
  DWORD error = 0;
  const Fd file = open_at(CURRENT_FOLDER, text, {}, error);
  if (file.get() == NO_HANDLE) fail_windows("cannot open", path, error);
  const std::string real = final_path_of(file.get());
  const std::size_t cut = real.rfind('\\');
  if (real.empty() || cut == std::string::npos) fail_windows("cannot open", path, ::GetLastError());
  site.dir = open_real_folder(real.substr(0, cut == 2 ? 3 : cut), path);
  site.name = real.substr(cut + 1);
  site.real_shown = real;
  site.backup_dir = open_parent_of_long_path(text, CURRENT_FOLDER);
  return site;
}

void check_no_recovery_copy(const FileSite& site) {
  DWORD error = 0;
  const std::string name = recovery_name(site.name);
  if (open_at(site.dir.get(), name, {.follow = false}, error).get() != NO_HANDLE ||
      open_at(site.dir.get(), name, {.folder = true, .follow = false}, error).get() != NO_HANDLE) {
    throw FileError(recovery_copy_message(site.shown, recovery_path(site)));
  }
}

FileRead read_site(const FileSite& site, RepairLock lock) {
  FileRead read;
  DWORD error = 0;
  const Fd by_name = open_at(site.dir.get(), site.name, {.follow = false}, error);
  if (by_name.get() == NO_HANDLE) fail_windows("cannot open", site.shown, error);
  const FileState named = state_of(by_name.get(), site.shown);
  if (is_link(named)) throw ChangedError(site.shown);
  if (lock == RepairLock::exclusive) refuse_read_only(site, named);
  // Held until the repair ends with only reading shared: no other program or run writes,
  // renames or deletes the file meanwhile.
  const OpenRequest request = lock == RepairLock::exclusive
                                  ? OpenRequest{.access = GENERIC_READ | GENERIC_WRITE,
                                                .share = FILE_SHARE_READ,
                                                .follow = false}
                                  : OpenRequest{.access = GENERIC_READ, .follow = false};
  read.fd = open_at(site.dir.get(), site.name, request, error);
  if (read.fd.get() == NO_HANDLE) {
    if (error == ERROR_SHARING_VIOLATION) {
      fail("cannot fix", site.shown,
           "it is open in another program that does not share it, or being repaired by another "
           "run");
    }
    fail_windows("cannot open", site.shown, error);
  }
  if (::GetFileType(read.fd.get()) != FILE_TYPE_DISK) {
    fail("cannot read", site.shown, "not a regular file");
  }
  const FileState before = state_of(read.fd.get(), site.shown);
  if (before.id != named.id || is_link(before)) throw ChangedError(site.shown);
  std::size_t size = 0;
  if (!read_to_end(read.fd.get(), read.bytes, static_cast<std::size_t>(before.size), size)) {
    fail_windows("cannot read", site.shown, ::GetLastError());
  }
  read.bytes.resize(size);
  read.st = state_of(read.fd.get(), site.shown);
  if (!same_state(before, read.st) || size != read.st.size) throw ChangedError(site.shown);
  return read;
}

void check_writable(const FileSite& site) {
  DWORD error = 0;
  const Fd file = open_at(site.dir.get(), site.name, {.follow = false}, error);
  if (file.get() == NO_HANDLE) fail_windows("cannot write", site.shown, error);
  refuse_read_only(site, state_of(file.get(), site.shown));
}

void check_unchanged(const FileSite& site, const FileState& as_read) {
  DWORD error = 0;
  const Fd file = open_at(site.dir.get(), site.name, {.follow = false}, error);
  FileState now;
  if (file.get() == NO_HANDLE || !handle_info(file.get(), now, error) ||
      !same_state(now, as_read)) {
    throw ChangedError(site.shown);
  }
}

std::string read_backup(const FileSite& site) {
  DWORD error = 0;
  const Fd file = open_at(site.backup_dir.get(), site.backup_name,
                          {.access = GENERIC_READ, .follow = false}, error);
  if (file.get() == NO_HANDLE) fail_windows("cannot open", site.backup_shown, error);
  const FileState state = state_of(file.get(), site.backup_shown);
  if (is_link(state) || ::GetFileType(file.get()) != FILE_TYPE_DISK) {
    fail("cannot read", site.backup_shown, "not a regular file");
  }
  std::string bytes;
  std::size_t size = 0;
  if (!read_to_end(file.get(), bytes, static_cast<std::size_t>(state.size), size)) {
    fail_windows("cannot read", site.backup_shown, ::GetLastError());
  }
  bytes.resize(size);
  return bytes;
}

Backup::Backup(Backup&& other) noexcept
    : dir_(other.dir_), name_(std::move(other.name_)), earlier_(std::move(other.earlier_)) {
  other.name_.clear();
  other.earlier_.clear();
}

Backup::~Backup() {
  if (!earlier_.empty()) remove_at(dir_, earlier_);
}

void Backup::remove() {
  if (name_.empty()) return;
  remove_at(dir_, name_);
  // Should the earlier backup not go back under its name, it stays under the temporary one
  // rather than being lost.
  if (!earlier_.empty()) {
    DWORD error = 0;
    const Fd earlier = open_for_moving(dir_, earlier_, error);
    if (earlier.get() != NO_HANDLE) rename_handle(dir_, earlier.get(), name_, false);
    earlier_.clear();
  }
  name_.clear();
}

Backup write_backup(const FileSite& site, const FileRead& read) {
  const NativeHandle dir = site.backup_dir.get();
  DWORD error = 0;
  Fd existing = open_for_moving(dir, site.backup_name, error);
  if (existing.get() == NO_HANDLE && error != ERROR_FILE_NOT_FOUND) {
    if (open_at(dir, site.backup_name, {.folder = true, .follow = false}, error).get() !=
        NO_HANDLE) {
      fail("cannot write", site.backup_shown, EISDIR);
    }
    if (error != ERROR_FILE_NOT_FOUND) fail_windows("cannot write", site.backup_shown, error);
  }
  NewFile temp = create_beside(dir, site.backup_name, error);
  if (temp.fd.get() == NO_HANDLE) fail_windows("cannot write", site.backup_shown, error);
  // The backup never grants more than the file: it takes the file's own access list, without
  // what the folder would pass down.
  if (!write_content(temp.fd.get(), read.bytes) ||
      !copy_access_list(read.fd.get(), temp.fd.get())) {
    error = ::GetLastError();
    delete_handle(temp.fd.get());
    fail_windows("cannot write", site.backup_shown, error);
  }
  // An earlier backup (or a link in its place, moved itself) steps aside under a temporary
  // name until this run's repair is done.
  std::string earlier;
  if (existing.get() != NO_HANDLE) {
    NewFile aside = create_beside(dir, site.backup_name, error);
    if (aside.fd.get() != NO_HANDLE) {
      earlier = aside.name;
      delete_handle(aside.fd.get());
      aside.fd = Fd();
      if (!rename_handle(dir, existing.get(), earlier, true)) earlier.clear();
    }
  }
  if (!rename_handle(dir, temp.fd.get(), site.backup_name, true)) {
    error = ::GetLastError();
    delete_handle(temp.fd.get());
    if (!earlier.empty()) rename_handle(dir, existing.get(), site.backup_name, false);
    fail_windows("cannot write", site.backup_shown, error);
  }
  return Backup(dir, site.backup_name, std::move(earlier));
}

void replace_content(const FileSite& site, const FileRead& read, std::string_view repaired,
                     const std::function<void()>& last_check, const fs::path& backup_shown) {
  // A copy of the bytes as read, on disk beside the file until the new content is.
  DWORD error = 0;
  const std::string recovery = recovery_name(site.name);
  const Fd copy = open_at(
      site.dir.get(), recovery,
      {.access = GENERIC_WRITE | DELETE, .share = 0, .disposition = FILE_CREATE, .follow = false},
      error);
  if (copy.get() == NO_HANDLE) fail_windows("cannot write", site.shown, error);
  if (!write_content(copy.get(), read.bytes)) {
    error = ::GetLastError();
    delete_handle(copy.get());
    fail_windows("cannot write", site.shown, error);
  }
  try {
    last_check();
  } catch (...) {
    delete_handle(copy.get());
    throw;
  }
  if (write_content(read.fd.get(), repaired)) {
    delete_handle(copy.get());
    return;
  }
  error = ::GetLastError();
  std::string message =
      "cannot write " + display_path(site.shown) + ": " + system_error_text(error);
  if (write_content(read.fd.get(), read.bytes)) {
    delete_handle(copy.get());
    message += " (its original bytes were written back";
  } else {
    message += " (writing its original bytes back failed too; they are in " +
               display_path(recovery_path(site));
  }
  if (!backup_shown.empty()) message += "; the bytes as read are in " + display_path(backup_shown);
  throw InPlaceWriteError(message + ")");
}

}  // namespace ostrivane
