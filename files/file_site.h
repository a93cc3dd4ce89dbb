// One file to repair, reached through folder descriptors that follow no link: locating it,
// reading it, backing it up and replacing its content while checking that it is the file read.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "files/text_file.h"

namespace ostrivane {

/// The file changed (or its name now holds something else) while it was being repaired.
/// what() is "cannot fix PATH: changed while being repaired".
struct ChangedError : FileError {
  explicit ChangedError(const std::filesystem::path& path);
};

/// An owned file descriptor (-1 when none); closed when destroyed.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  ~Fd();
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

/// The folder holding the file at path, for a path too long to be opened whole (PATH_MAX):
/// its longest leading part that can be is opened as usual, then each later folder from the
/// one before with O_NOFOLLOW | O_DIRECTORY, one name at a time. Throws FileError ("cannot
/// open PATH: reason"), also when one of those later folders is a link.
Fd open_parent_of_long_path(const std::string& path);

/// Where a repair reads and writes, fixed once: the file's folder and own name after every
/// link, and the folder of the name given, where the backup goes.
struct FileSite {
  std::filesystem::path shown;  // the path as given, for messages
  Fd dir;                       // the folder holding the file itself (opened O_PATH)
  std::string name;             // the file's name in dir
  Fd backup_dir;                // the folder holding the name given
  std::string backup_name;      // the name given + ".bak"
  std::filesystem::path backup_shown;
};

/// Resolves the links of path once (realpath) and opens the folders of the file and of the
/// name given, one component at a time with O_NOFOLLOW, from the root of the real folder
/// (when given) or from "/". Throws FileError when path cannot be resolved ("cannot open
/// PATH: reason"), when the file or the name given lies outside folder ("cannot fix PATH: it
/// leads to REAL, outside the folder FOLDER"), and ChangedError when a folder on the way has
/// become a link.
FileSite locate_file(const std::filesystem::path& path, const std::filesystem::path& folder);

/// A file's bytes with the state (fstat) they were read in, and the descriptor read from.
struct FileRead {
  std::string bytes;
  struct stat st {};
  Fd fd;
};

/// Reads the regular file at site through a descriptor opened without following links.
/// Throws FileError ("cannot read PATH: not a regular file", "cannot open PATH: reason") and
/// ChangedError when the name is now a link or the file changed during the read.
FileRead read_site(const FileSite& site);

/// Throws FileError ("cannot write PATH: reason") when this process may not write the file.
void check_writable(const FileSite& site);

/// Throws ChangedError unless the name still holds the file as read: same device, inode,
/// size, modification and change time.
void check_unchanged(const FileSite& site, const struct stat& as_read);

/// A backup written by this run. Destroying it keeps it (and drops an earlier backup that it
/// replaced); remove() takes it away and puts an earlier backup back.
class Backup {
 public:
  Backup(int dir, std::string name, std::string earlier)
      : dir_(dir), name_(std::move(name)), earlier_(std::move(earlier)) {}
  Backup(Backup&& other) noexcept;
  Backup& operator=(Backup&&) = delete;
  ~Backup();
  /// Removes this run's backup and puts back the earlier one, as far as the folder allows.
  void remove();

 private:
  int dir_;              // borrowed from the FileSite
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

/// Replaces the file's content with repaired, calling last_check just before the content is
/// replaced. With a single link and when the copy keeps owner, group, permission bits and
/// every extended attribute, a synced copy is renamed over the file; otherwise the part that
/// changes is rewritten in place, and a failure part way writes the original bytes back.
/// Throws what last_check throws, ChangedError, or FileError ("cannot write PATH: reason",
/// naming backup_shown, when not empty, after a failed in-place write); no temporary file is
/// left.
void replace_content(const FileSite& site, const FileRead& read, std::string_view repaired,
                     const std::function<void()>& last_check,
                     const std::filesystem::path& backup_shown);

}  // namespace ostrivane
