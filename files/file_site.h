// One file to repair, reached through folder descriptors that follow no link: locating it,
// reading it, backing it up and replacing its content while checking that it is the file read.
#pragma once

#ifndef _WIN32
#include <limits.h>
#include <sys/stat.h>
#endif

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "files/fd.h"
#include "files/folder_root.h"
#include "files/text_file.h"

namespace ostrivane {

/// The file changed (or its name now holds something else) while it was being repaired.
/// what() is "cannot fix PATH: changed while being repaired".
struct ChangedError : FileError {
  explicit ChangedError(const std::filesystem::path& path);
};

#ifdef _WIN32
/// What a repair checks of a file to tell that it is the one it read, unchanged.
struct FileState {
  FileId id;  // volume serial number and file index
  std::uint64_t size = 0;
  std::uint64_t written = 0;  // last write time
  std::uint64_t changed = 0;  // last change time
  std::uint32_t links = 0;
  std::uint32_t attributes = 0;
  std::uint32_t reparse_tag = 0;  // of a reparse point
};
inline FileId file_id(const FileState& st) { return st.id; }
inline std::uint64_t link_count(const FileState& st) { return st.links; }
/// Paths longer than this are opened through their folders (the names a handle takes).
inline constexpr std::size_t LONGEST_OPENABLE_PATH = 32000;
#else
using FileState = struct stat;
inline FileId file_id(const FileState& st) { return {st.st_dev, st.st_ino}; }
inline std::uint64_t link_count(const FileState& st) { return st.st_nlink; }
inline constexpr std::size_t LONGEST_OPENABLE_PATH = PATH_MAX - 1;
#endif

/// The folder holding the file at path (relative to the folder open as base, when relative),
/// for a path too long to be opened whole (PATH_MAX):
/// its longest leading part that can be is opened as usual, then each later folder from the
/// one before with O_NOFOLLOW | O_DIRECTORY, one name at a time. Throws FileError ("cannot
/// open PATH: reason"), also when one of those later folders is a link.
Fd open_parent_of_long_path(const std::string& path, NativeHandle base = CURRENT_FOLDER);

/// Where a repair reads and writes, fixed once: the file's folder and own name after every
/// link, and the folder of the name given, where the backup goes.
struct FileSite {
  std::filesystem::path shown;       // the path as given, for messages
  Fd dir;                            // the folder holding the file itself (opened O_PATH)
  std::string name;                  // the file's name in dir
  std::filesystem::path real_shown;  // the file's own path after links, for messages
  Fd backup_dir;                     // the folder holding the name given
  std::string backup_name;           // the name given + ".bak"
  std::filesystem::path backup_shown;
  const FolderRoot* root = nullptr;  // the folder it was found in, if any
};

/// Opens the folders of the file at path and of the name given. With root, path is a path
/// collected from it (it starts with root->path): every folder is opened from root->fd, one
/// name at a time with O_NOFOLLOW, and links on the way are read and followed by hand, never
/// above the root (an absolute link only into root->real). Without root, path's links are
/// resolved once (realpath) and the folders opened the same way from "/". Throws FileError
/// when path cannot be resolved ("cannot open PATH: reason"), when it leads outside root
/// ("cannot fix PATH: it leads to REAL, outside the folder FOLDER"), and ChangedError when a
/// folder on the way has become a link.
FileSite locate_file(const std::filesystem::path& path, const FolderRoot* root);

/// A file's bytes with the state (fstat) they were read in, and the descriptor read from.
struct FileRead {
  std::string bytes;
  FileState st{};
  Fd fd;
};

/// Whether read_site takes the file's repair lock.
enum class RepairLock { none, exclusive };

/// Reads the regular file at site through a descriptor opened without following links. With
/// RepairLock::exclusive, an exclusive advisory lock (flock) is taken on the file before the
/// read and held as long as the FileRead lives, so that two runs never repair one file at
/// once. Throws FileError ("cannot read PATH: not a regular file", "cannot open PATH: reason",
/// "cannot fix PATH: being repaired by another run", "cannot fix PATH: a file system is mounted
/// on it" for a file whose mount differs from its folder's) and ChangedError when the name is
/// now a link or the file changed during the read.
FileRead read_site(const FileSite& site, RepairLock lock = RepairLock::none);

/// The name of the copy of a file's bytes that an in-place rewrite keeps beside the file until
/// the new content is on disk: the file's name and RECOVERY_SUFFIX.
std::string recovery_name(std::string_view name);

/// Where the recovery copy of the site's file is, beside the file itself, for messages.
std::filesystem::path recovery_path(const FileSite& site);

/// The message for a recovery copy (at copy) left beside the file at path: "cannot fix PATH:
/// COPY holds its bytes from a repair that was interrupted; check the file, then remove COPY".
std::string recovery_copy_message(const std::filesystem::path& path,
                                  const std::filesystem::path& copy);

/// Throws FileError ("cannot fix PATH: RECOVERY holds its bytes from a repair that was
/// interrupted; check the file, then remove RECOVERY") when a recovery copy of the file exists.
void check_no_recovery_copy(const FileSite& site);

/// Throws FileError ("cannot write PATH: reason") when this process may not write the file.
void check_writable(const FileSite& site);

/// Throws ChangedError unless the name still holds the file as read: same device, inode,
/// size, modification and change time.
void check_unchanged(const FileSite& site, const FileState& as_read);

/// The bytes of the file's backup (site.backup_name), read without following a link. Throws
/// FileError ("cannot open BACKUP: reason", "cannot read BACKUP: not a regular file").
std::string read_backup(const FileSite& site);

/// A backup written by this run. Destroying it keeps it (and drops an earlier backup that it
/// replaced); remove() takes it away and puts an earlier backup back.
class Backup {
 public:
  Backup(NativeHandle dir, std::string name, std::string earlier)
      : dir_(dir), name_(std::move(name)), earlier_(std::move(earlier)) {}
  Backup(Backup&& other) noexcept;
  Backup& operator=(Backup&&) = delete;
  ~Backup();
  /// Removes this run's backup and puts back the earlier one, as far as the folder allows.
  void remove();

 private:
  NativeHandle dir_;     // borrowed from the FileSite
  std::string name_;     // "" once moved from or removed
  std::string earlier_;  // temporary name of the earlier backup, "" when there was none
};

/// Writes the bytes as read to site.backup_name, on disk (file and folder synced) before it
/// returns. It gets the file's owner and group when this process may give them, otherwise
/// stays this user's with group bits no wider than the file's others bits; the file's
/// permission bits (0777) and extended attributes, or only the owner's bits when an attribute
/// cannot be copied. An earlier backup (of any mode) is replaced, a link there is replaced
/// and never written through. Throws FileError ("cannot write BACKUP: reason", e.g. a folder
/// there: "Is a directory"); no temporary file is left.
Backup write_backup(const FileSite& site, const FileRead& read);

/// A failed in-place write: the file's original bytes were written back, or that failed too.
/// what() names the file and, when one was written, its backup.
struct InPlaceWriteError : FileError {
  using FileError::FileError;
};

/// Replaces the file's content with repaired, calling last_check just before the content is
/// replaced. With a single link and when the copy, once written, takes owner, group,
/// permission bits (set-ID bits too), every extended attribute (security.capability among them)
/// and the inode flags (chattr), a synced copy is renamed over the file; otherwise the part
/// that changes is rewritten in place. Before an in-place write, a copy of the original bytes
/// (recovery_name, mode 0600) is on disk beside the file, and removed once the new content is;
/// set-ID bits and security.capability, which a write clears, are put back after it (a file
/// whose ones this process could not put back is refused before anything is written). A
/// failure part way writes the original bytes back. Throws what last_check throws,
/// ChangedError, FileError ("cannot write PATH: reason"), or InPlaceWriteError (naming
/// backup_shown, when not empty); no temporary file is left.
void replace_content(const FileSite& site, const FileRead& read, std::string_view repaired,
                     const std::function<void()>& last_check,
                     const std::filesystem::path& backup_shown);

}  // namespace ostrivane
