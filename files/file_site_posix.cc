// Reaching one file through folder descriptors, and backing it up and replacing its content
// so that what is written is the file that was read, with its metadata kept.
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "files/file_error.h"
#include "files/file_site.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;

// How many fresh temporary names to try before giving up.
constexpr int TEMP_ATTEMPTS = 100;
// Keeps a temporary name within NAME_MAX whatever the length of the file's name.
constexpr std::size_t MAX_NAME_IN_TEMP = 200;

// A fresh name for a temporary file beside the file called name: "." + name (cut to keep
// within NAME_MAX) + "." + 12 random hex digits + ".tmp".
std::string temporary_name(std::string_view name) {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string suffix(12, '0');
  std::uint64_t bits = engine();
  for (char& c : suffix) {
    c = DIGITS[bits & 15];
    bits >>= 4;
  }
  if (name.size() > MAX_NAME_IN_TEMP) name = name.substr(0, MAX_NAME_IN_TEMP);
  return "." + std::string(name) + "." + suffix + ".tmp";
}

// How many links a path may pass through before it counts as a loop, as the kernel counts.
constexpr int MAX_LINKS = 40;

std::string real_path(const fs::path& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) fail("cannot open", path, errno);
  return real.get();
}

bool lies_within(std::string_view real, std::string_view root) {
  if (root == "/") return true;
  return real.starts_with(root) && (real.size() == root.size() || real[root.size()] == '/');
}

// The folder real_dir (canonical, within base), opened one component at a time from base.
Fd open_folder(const std::string& base, const std::string& real_dir, const fs::path& shown) {
  Fd current(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) fail("cannot open", shown, errno);
  std::string_view rest = std::string_view(real_dir).substr(base == "/" ? 0 : base.size());
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string part(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty()) continue;
    Fd next(::openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) throw ChangedError(shown);
      fail("cannot open", shown, errno);
    }
    current = std::move(next);
  }
  return current;
}

std::string parent_of(const std::string& real) {
  const std::size_t slash = real.rfind('/');
  return slash == 0 ? "/" : real.substr(0, slash);
}

bool same_state(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// True when the file open as fd is not on its folder's mount: another device, or a mount
// of its own (a bind-mounted file shares its device with the folder).
bool is_mount_point(int dir, int fd, const struct stat& st) {
  struct stat folder;
  if (::fstat(dir, &folder) == 0 && folder.st_dev != st.st_dev) return true;
  struct statx file_mount {};
  struct statx folder_mount {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &file_mount) != 0 ||
      ::statx(dir, "", AT_EMPTY_PATH, STATX_MNT_ID, &folder_mount) != 0) {
    return false;
  }
  return (file_mount.stx_mask & folder_mount.stx_mask & STATX_MNT_ID) != 0 &&
         file_mount.stx_mnt_id != folder_mount.stx_mnt_id;
}

// Syncs a folder's entries; best effort, since the rename it makes durable cannot be undone.
void sync_folder(int dir) {
  const Fd readable(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (readable.get() >= 0) ::fsync(readable.get());
}

bool write_all_at(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

// A new file name in the folder dir, readable and writable by this user only; the descriptor
// is -1 with errno set when it cannot be made (EEXIST when the name is taken).
Fd create_private_file(int dir, const std::string& name) {
  return Fd(
      ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

// Puts what was written to fd on disk and closes it; false with errno set on failure.
bool sync_and_close(Fd& fd) { return ::fsync(fd.get()) == 0 && ::close(fd.release()) == 0; }

// A temporary file in a folder, removed unless it was renamed into place.
struct DirTemp {
  int dir;
  std::string name;
  Fd fd;
  bool placed = false;

  DirTemp(int folder, std::string_view beside) : dir(folder) {
    for (int attempt = 0; attempt < TEMP_ATTEMPTS; ++attempt) {
      std::string candidate = temporary_name(beside);
      Fd opened = create_private_file(dir, candidate);
      if (opened.get() >= 0) {
        name = std::move(candidate);
        fd = std::move(opened);
        return;
      }
      if (errno != EEXIST) return;
    }
    errno = EEXIST;
  }
  DirTemp(const DirTemp&) = delete;
  DirTemp& operator=(const DirTemp&) = delete;
  ~DirTemp() {
    if (!placed && !name.empty()) ::unlinkat(dir, name.c_str(), 0);
  }
  // Writes the bytes; false with errno set on failure.
  bool write(std::string_view bytes) { return write_all_at(fd.get(), bytes, 0); }
  // Syncs and closes; false with errno set on failure.
  bool finish() { return sync_and_close(fd); }
};

// The names of the extended attributes this user can see on fd; false when they cannot be
// listed (a file system without them has none).
bool attribute_names(int fd, std::vector<std::string>& names) {
  names.clear();
  std::string buffer;
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    buffer.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // grew between the two calls: ask again
  }
  for (std::size_t start = 0; start < buffer.size();) {
    const std::size_t end = buffer.find('\0', start);
    names.push_back(buffer.substr(start, end - start));
    start = end == std::string::npos ? buffer.size() : end + 1;
  }
  return true;
}

// The attribute that holds a file's POSIX access ACL.
constexpr const char* ACCESS_ACL = "system.posix_acl_access";

// Gives every extended attribute of from (POSIX ACLs among them, unless without_acl) to to,
// and takes from to any other (a default ACL of the folder, inherited at creation). False
// when one of them cannot be copied or removed.
bool copy_attributes(int from, int to, bool without_acl = false) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  if (!attribute_names(from, wanted) || !attribute_names(to, present)) return false;
  if (without_acl) std::erase(wanted, ACCESS_ACL);
  std::string value;
  for (const std::string& name : wanted) {
    const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    if (got < 0) return false;
    if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0) {
      return false;
    }
  }
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
        ::fremovexattr(to, name.c_str()) != 0) {
      return false;
    }
  }
  return true;
}

// The inode flags (chattr) a copy takes from the file: those a user sets for a file's own
// sake. Flags the file system keeps for itself (extents, inline data) are left to it; the
// immutable and append-only flags never let a repair this far.
constexpr unsigned COPIED_FLAGS = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL |
                                  FS_NODUMP_FL | FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL |
                                  FS_NOCOW_FL | FS_PROJINHERIT_FL | FS_NOCOMP_FL;

// Gives to the file's inode flags, false when they cannot be given. A file system without
// inode flags has none to give.
bool copy_inode_flags(int from, int to) {
  int flags = 0;
  if (::ioctl(from, FS_IOC_GETFLAGS, &flags) != 0) {
    return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL || errno == ENOSYS;
  }
  const unsigned wanted = static_cast<unsigned>(flags) & COPIED_FLAGS;
  int has = 0;
  if (::ioctl(to, FS_IOC_GETFLAGS, &has) != 0) return wanted == 0;
  if ((static_cast<unsigned>(has) & COPIED_FLAGS) == wanted) return true;
  int next = static_cast<int>((static_cast<unsigned>(has) & ~COPIED_FLAGS) | wanted);
  if (::ioctl(to, FS_IOC_SETFLAGS, &next) != 0) return false;
  return ::ioctl(to, FS_IOC_GETFLAGS, &has) == 0 &&
         (static_cast<unsigned>(has) & COPIED_FLAGS) == wanted;
}

// Gives the copy, once its content is written (a write clears set-ID bits and
// security.capability), everything the file has: owner, group, permission bits (set-ID bits
// too, after the chown that clears them), extended attributes, inode flags. False when any
// cannot be given.
bool copy_all_metadata(const FileRead& read, int copy) {
  return ::fchown(copy, read.st.st_uid, read.st.st_gid) == 0 &&
         ::fchmod(copy, read.st.st_mode & 07777) == 0 && copy_attributes(read.fd.get(), copy) &&
         copy_inode_flags(read.fd.get(), copy);
}

// The attribute that grants a program file its capabilities; any write to the file clears it.
constexpr const char* CAPABILITY = "security.capability";

// The file's security.capability value, or nothing.
std::optional<std::string> capability_of(int fd) {
  char value[256];
  const ssize_t size = ::fgetxattr(fd, CAPABILITY, value, sizeof value);
  if (size < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(size));
}

// Whether this process can put back, after an in-place write, what the write clears: the
// set-ID bits (a chmod needs the owner or CAP_FOWNER) and security.capability (setting it needs
// CAP_SETFCAP). Each is tried by setting it to the value it has, which changes nothing.
void check_keepable(const FileSite& site, const FileRead& read, int out,
                    const std::optional<std::string>& capability) {
  if ((read.st.st_mode & 06000) != 0 && ::fchmod(out, read.st.st_mode & 07777) != 0) {
    const int error = errno;
    fail("cannot fix", site.shown,
         "its set-user-ID or set-group-ID bit would be lost (" + errno_text(error) + ")", error);
  }
  if (capability && ::fsetxattr(out, CAPABILITY, capability->data(), capability->size(), 0) != 0) {
    const int error = errno;
    fail("cannot fix", site.shown,
         "its security.capability attribute would be lost (" + errno_text(error) + ")", error);
  }
}

// Puts back what a write to the file cleared; false when that fails.
bool restore_cleared(const FileRead& read, int out, const std::optional<std::string>& capability) {
  struct stat now;
  if (::fstat(out, &now) != 0) return false;
  if ((now.st_mode & 07777) != (read.st.st_mode & 07777) &&
      ::fchmod(out, read.st.st_mode & 07777) != 0) {
    return false;
  }
  return !capability ||
         ::fsetxattr(out, CAPABILITY, capability->data(), capability->size(), 0) == 0;
}

// Where the recovery copy of the file at site is, for messages.
// The recovery copy of a file to be rewritten in place: the original bytes, on disk beside
// the file (mode 0600) before the first byte changes. It is removed once the new content (or
// the original, put back) is on disk; kept otherwise, so that a later run finds it.
class RecoveryCopy {
 public:
  RecoveryCopy(const FileSite& site, std::string_view bytes)
      : dir_(site.dir.get()), name_(recovery_name(site.name)) {
    Fd fd = create_private_file(dir_, name_);
    if (fd.get() < 0) {
      const int error = errno;
      if (error == EEXIST) check_no_recovery_copy(site);
      fail_unwritable(site, error);
    }
    created_ = true;
    if (!write_all_at(fd.get(), bytes, 0) || !sync_and_close(fd)) {
      const int error = errno;
      ::unlinkat(dir_, name_.c_str(), 0);
      created_ = false;
      fail_unwritable(site, error);
    }
    sync_folder(dir_);
  }
  RecoveryCopy(const RecoveryCopy&) = delete;
  RecoveryCopy& operator=(const RecoveryCopy&) = delete;
  // Called once the file's content is safely on disk.
  void remove() {
    if (created_ && ::unlinkat(dir_, name_.c_str(), 0) == 0) sync_folder(dir_);
    created_ = false;
  }

 private:
  [[noreturn]] static void fail_unwritable(const FileSite& site, int error) {
    fail("cannot fix", site.shown,
         "its recovery copy cannot be written (" + errno_text(error) + ")", error);
  }

  int dir_;
  std::string name_;
  bool created_ = false;
};

// Rewrites the file in place from the first byte that changes, with its recovery copy on
// disk meanwhile; a failure part way writes the original bytes back.
void rewrite_in_place(const FileSite& site, const FileRead& read, std::string_view repaired,
                      const std::function<void()>& last_check, const fs::path& backup_shown) {
  last_check();
  const Fd out(
      ::openat(site.dir.get(), site.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (out.get() < 0) {
    if (errno == ELOOP) throw ChangedError(site.shown);
    fail("cannot write", site.shown, errno);
  }
  struct stat st;
  if (::fstat(out.get(), &st) != 0) fail("cannot write", site.shown, errno);
  if (!same_state(st, read.st)) throw ChangedError(site.shown);
  const std::optional<std::string> capability = capability_of(read.fd.get());
  check_keepable(site, read, out.get(), capability);

  RecoveryCopy recovery(site, read.bytes);
  const std::string_view original = read.bytes;
  const std::size_t same = static_cast<std::size_t>(
      std::mismatch(original.begin(), original.end(), repaired.begin(), repaired.end()).first -
      original.begin());
  const auto from = static_cast<off_t>(same);
  if (write_all_at(out.get(), repaired.substr(same), from) &&
      ::ftruncate(out.get(), static_cast<off_t>(repaired.size())) == 0 &&
      restore_cleared(read, out.get(), capability) && ::fsync(out.get()) == 0) {
    recovery.remove();
    return;
  }
  const int error = errno;
  const bool restored = write_all_at(out.get(), original.substr(same), from) &&
                        ::ftruncate(out.get(), static_cast<off_t>(original.size())) == 0 &&
                        restore_cleared(read, out.get(), capability) && ::fsync(out.get()) == 0;
  std::string message = "cannot write " + display_path(site.shown) + ": " + errno_text(error);
  if (restored) {
    recovery.remove();
    message += " (its original bytes were written back";
  } else {
    message += " (writing its original bytes back failed too; they are in " +
               display_path(recovery_path(site));
  }
  if (!backup_shown.empty()) message += "; the bytes as read are in " + display_path(backup_shown);
  throw InPlaceWriteError(message + ")");
}

}  // namespace

Fd open_parent_of_long_path(const std::string& path, NativeHandle base) {
  const std::size_t last = path.rfind('/');
  if (last == std::string::npos || last == 0) {
    return Fd(::openat(base, last == 0 ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  // The longest leading part, ending before a separator, shorter than PATH_MAX.
  const std::size_t head = path.rfind('/', std::min<std::size_t>(last, PATH_MAX - 1));
  std::string leading = ".";
  if (head == 0) leading = "/";
  if (head != 0 && head != std::string::npos) leading = path.substr(0, head);
  Fd current(::openat(base, leading.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (current.get() < 0) fail("cannot open", path, errno);
  std::size_t start = head == std::string::npos ? 0 : head + 1;
  while (start < last) {
    const std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    Fd next(::openat(current.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) fail("cannot open", path, errno);
    current = std::move(next);
  }
  return current;
}

namespace {

// A place below a root: the folder open as dir and a name in it ("" for the folder itself),
// with the real path of that place below the root.
struct Beneath {
  Fd dir;
  std::string name;
  std::string rel;
};

void push_parts(std::vector<std::string>& todo, std::string_view path) {
  // todo is a stack whose top is the next part: the parts go on in reverse.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

std::string read_link_at(int dir, const std::string& name, const fs::path& shown) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
    if (n < 0) {
      if (errno == EINVAL || errno == ENOENT) throw ChangedError(shown);  // no longer a link
      fail("cannot open", shown, errno);
    }
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// Resolves rel below root, as the kernel would resolve it from the folder, but every folder
// is opened from the one before with O_NOFOLLOW and every link is read and followed by hand:
// ".." never goes above the root and an absolute link must lead into root.real. With
// want_file, the last part is the place's name (after its links); otherwise rel names a
// folder. Nothing when the path leads outside the root.
std::optional<Beneath> resolve_beneath(const FolderRoot& root, std::string_view rel, bool want_file,
                                       const fs::path& shown) {
  std::vector<std::string> todo;
  push_parts(todo, rel);
  std::vector<Fd> dirs;  // the folders below the root on the way, the current one last
  std::vector<std::string> names;
  int links = 0;
  const auto current = [&] { return dirs.empty() ? root.fd.get() : dirs.back().get(); };
  const auto place = [&](std::string name) {
    Beneath found;
    found.dir = Fd(::fcntl(current(), F_DUPFD_CLOEXEC, 0));
    if (found.dir.get() < 0) fail("cannot open", shown, errno);
    for (const std::string& part : names) found.rel += part + "/";
    found.rel += name;
    found.name = std::move(name);
    return found;
  };
  while (!todo.empty()) {
    std::string part = std::move(todo.back());
    todo.pop_back();
    if (part.empty() || part == ".") {
      if (todo.empty() && want_file) fail("cannot open", shown, EISDIR);
      continue;
    }
    if (part == "..") {
      if (dirs.empty()) return std::nullopt;
      dirs.pop_back();
      names.pop_back();
      if (todo.empty() && want_file) fail("cannot open", shown, EISDIR);
      continue;
    }
    struct stat st;
    if (::fstatat(current(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      fail("cannot open", shown, errno);
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > MAX_LINKS) fail("cannot open", shown, ELOOP);
      const std::string target = read_link_at(current(), part, shown);
      if (target.starts_with('/')) {
        if (!lies_within(target, root.real)) return std::nullopt;
        dirs.clear();
        names.clear();
        push_parts(todo, std::string_view(target).substr(root.real == "/" ? 0 : root.real.size()));
      } else {
        push_parts(todo, target);
      }
      continue;
    }
    if (todo.empty() && want_file) return place(std::move(part));
    Fd next(::openat(current(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) {
      if (errno == ELOOP || errno == ENOENT) throw ChangedError(shown);
      fail("cannot open", shown, errno);
    }
    dirs.push_back(std::move(next));
    names.push_back(std::move(part));
  }
  return place("");
}

[[noreturn]] void fail_outside(const fs::path& path, const fs::path& folder) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  fail("cannot fix", path,
       "it leads to " + display_path(real ? fs::path(real.get()) : path) + ", outside the folder " +
           display_path(folder));
}

FileSite locate_beneath(const fs::path& path, const FolderRoot& root) {
  const std::optional<std::string_view> below = path_below(path.native(), root);
  if (!below) fail_outside(path, root.path);
  const std::string_view rel = *below;
  const std::size_t slash = rel.rfind('/');
  const std::string_view given_name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  if (given_name.empty() || given_name == "." || given_name == "..") {
    fail("cannot open", path, EISDIR);
  }
  std::optional<Beneath> file = resolve_beneath(root, rel, true, path);
  std::optional<Beneath> given_dir = resolve_beneath(
      root, slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash), false,
      path);
  if (!file || !given_dir) fail_outside(path, root.path);
  FileSite site;
  site.shown = path;
  site.dir = std::move(file->dir);
  site.name = std::move(file->name);
  site.real_shown = root.path / file->rel;
  site.backup_dir = std::move(given_dir->dir);
  site.backup_name = std::string(given_name) + ".bak";
  site.backup_shown = path;
  site.backup_shown += ".bak";
  site.root = &root;
  return site;
}

}  // namespace

FileSite locate_file(const fs::path& path, const FolderRoot* root) {
  if (root != nullptr) return locate_beneath(path, *root);
  const std::string real = real_path(path);
  const fs::path given_parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string real_parent = real_path(given_parent);
  FileSite site;
  site.shown = path;
  site.dir = open_folder("/", parent_of(real), path);
  site.name = real.substr(real.rfind('/') + 1);
  site.real_shown = real;
  site.backup_dir = open_folder("/", real_parent, path);
  site.backup_name = path.filename().native() + ".bak";
  site.backup_shown = path;
  site.backup_shown += ".bak";
  return site;
}

void check_no_recovery_copy(const FileSite& site) {
  struct stat st;
  const std::string name = recovery_name(site.name);
  if (::fstatat(site.dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    throw FileError(recovery_copy_message(site.shown, recovery_path(site)));
  }
}

FileRead read_site(const FileSite& site, RepairLock lock) {
  FileRead read;
  struct stat by_name;
  if (::fstatat(site.dir.get(), site.name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) != 0) {
    fail("cannot open", site.shown, errno);
  }
  if (S_ISLNK(by_name.st_mode)) throw ChangedError(site.shown);
  if (!S_ISREG(by_name.st_mode)) {
    fail("cannot read", site.shown, "not a regular file");
  }
  // O_NONBLOCK: should the name have become a FIFO meanwhile, the open does not wait.
  read.fd = Fd(::openat(site.dir.get(), site.name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (read.fd.get() < 0) {
    if (errno == ELOOP) throw ChangedError(site.shown);
    fail("cannot open", site.shown, errno);
  }
  struct stat before;
  if (::fstat(read.fd.get(), &before) != 0) fail("cannot read", site.shown, errno);
  if (before.st_dev != by_name.st_dev || before.st_ino != by_name.st_ino) {
    throw ChangedError(site.shown);
  }
  if (is_mount_point(site.dir.get(), read.fd.get(), before)) {
    fail("cannot fix", site.shown, "a file system is mounted on it");
  }
  // Held until the repair ends, so that another run cannot read the file meanwhile and put a
  // backup of its own in place, or repair it a second time.
  if (lock == RepairLock::exclusive && ::flock(read.fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      fail("cannot fix", site.shown, "being repaired by another run");
    }
    fail("cannot read", site.shown, errno);
  }
  // One byte more than the size, so that the read that meets the end needs no more room.
  std::size_t size = 0;
  if (!read_to_end(read.fd.get(), read.bytes, static_cast<std::size_t>(before.st_size), size)) {
    fail("cannot read", site.shown, errno);
  }
  read.bytes.resize(size);
  if (::fstat(read.fd.get(), &read.st) != 0) fail("cannot read", site.shown, errno);
  if (!same_state(before, read.st) || size != static_cast<std::size_t>(read.st.st_size)) {
    throw ChangedError(site.shown);
  }
  return read;
}

void check_writable(const FileSite& site) {
  if (::faccessat(site.dir.get(), site.name.c_str(), W_OK, AT_EACCESS) != 0) {
    fail("cannot write", site.shown, errno);
  }
}

void check_unchanged(const FileSite& site, const FileState& as_read) {
  struct stat now;
  if (::fstatat(site.dir.get(), site.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_state(now, as_read)) {
    throw ChangedError(site.shown);
  }
}

Backup::Backup(Backup&& other) noexcept
    : dir_(other.dir_), name_(std::move(other.name_)), earlier_(std::move(other.earlier_)) {
  other.name_.clear();
  other.earlier_.clear();
}

std::string read_backup(const FileSite& site) {
  const Fd file(::openat(site.backup_dir.get(), site.backup_name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) fail("cannot open", site.backup_shown, errno);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) fail("cannot read", site.backup_shown, errno);
  if (!S_ISREG(st.st_mode)) fail("cannot read", site.backup_shown, "not a regular file");
  std::string bytes;
  std::size_t size = 0;
  if (!read_to_end(file.get(), bytes, static_cast<std::size_t>(st.st_size), size)) {
    fail("cannot read", site.backup_shown, errno);
  }
  bytes.resize(size);
  return bytes;
}

Backup::~Backup() {
  if (!earlier_.empty()) ::unlinkat(dir_, earlier_.c_str(), 0);
}

void Backup::remove() {
  if (name_.empty()) return;
  if (!earlier_.empty() &&
      ::renameat2(dir_, earlier_.c_str(), dir_, name_.c_str(), RENAME_EXCHANGE) == 0) {
    // This run's backup now has the temporary name, which the destructor removes.
  } else {
    ::unlinkat(dir_, name_.c_str(), 0);
    // Should the earlier backup not go back under its name, it stays under the temporary one
    // rather than being lost.
    if (!earlier_.empty()) ::renameat(dir_, earlier_.c_str(), dir_, name_.c_str());
    earlier_.clear();
  }
  name_.clear();
  sync_folder(dir_);
}

Backup write_backup(const FileSite& site, const FileRead& read) {
  const int dir = site.backup_dir.get();
  struct stat existing;
  bool had_earlier = false;
  if (::fstatat(dir, site.backup_name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(existing.st_mode)) fail("cannot write", site.backup_shown, EISDIR);
    had_earlier = true;
  } else if (errno != ENOENT) {
    fail("cannot write", site.backup_shown, errno);
  }

  DirTemp temp(dir, site.backup_name);
  if (temp.name.empty()) fail("cannot write", site.backup_shown, errno);
  // The content goes first: a write clears security.capability, which the copy takes.
  if (!temp.write(read.bytes)) fail("cannot write", site.backup_shown, errno);
  // The backup never grants more than the file: when the owner and group cannot be given,
  // the copy stays this user's and its group bits are cut to what everyone else had. An ACL
  // names the file's owner and group by their places in it, so under another owner it would
  // grant the wrong people; such a backup is kept to its owner.
  unsigned mode = read.st.st_mode & 0777;
  const bool owner_kept = ::fchown(temp.fd.get(), read.st.st_uid, read.st.st_gid) == 0;
  if (!owner_kept) {
    struct stat own;
    if (::fstat(temp.fd.get(), &own) != 0 || own.st_gid != read.st.st_gid) {
      mode &= ~070u | ((mode & 07) << 3);
    }
    if (::fgetxattr(read.fd.get(), ACCESS_ACL, nullptr, 0) >= 0 ||
        (errno != ENODATA && errno != ENOTSUP)) {
      mode &= 0700;
    }
  }
  if (::fchmod(temp.fd.get(), mode) != 0) fail("cannot write", site.backup_shown, errno);
  if (!copy_attributes(read.fd.get(), temp.fd.get(), !owner_kept) &&
      ::fchmod(temp.fd.get(), mode & 0700) != 0) {
    fail("cannot write", site.backup_shown, errno);
  }
  if (!temp.finish()) fail("cannot write", site.backup_shown, errno);

  std::string earlier;
  if (had_earlier &&
      ::renameat2(dir, temp.name.c_str(), dir, site.backup_name.c_str(), RENAME_EXCHANGE) == 0) {
    earlier = temp.name;  // the earlier backup, kept until this run's repair is done
  } else if (::renameat(dir, temp.name.c_str(), dir, site.backup_name.c_str()) != 0) {
    fail("cannot write", site.backup_shown, errno);
  }
  temp.placed = true;
  sync_folder(dir);
  return Backup(dir, site.backup_name, std::move(earlier));
}

void replace_content(const FileSite& site, const FileRead& read, std::string_view repaired,
                     const std::function<void()>& last_check, const fs::path& backup_shown) {
  if (read.st.st_nlink == 1) {
    DirTemp temp(site.dir.get(), site.name);
    // Without a copy that keeps everything (no room for a temporary name in a folder this
    // user cannot write, an owner it cannot give), the file is rewritten in place. The
    // metadata follows the content, since a write clears set-ID bits and capabilities.
    if (!temp.name.empty() && !temp.write(repaired)) fail("cannot write", site.shown, errno);
    if (!temp.name.empty() && copy_all_metadata(read, temp.fd.get())) {
      if (!temp.finish()) fail("cannot write", site.shown, errno);
      last_check();
      if (::renameat(site.dir.get(), temp.name.c_str(), site.dir.get(), site.name.c_str()) != 0) {
        fail("cannot write", site.shown, errno);
      }
      temp.placed = true;
      sync_folder(site.dir.get());
      return;
    }
  }
  rewrite_in_place(site, read, repaired, last_check, backup_shown);
}

}  // namespace ostrivane
