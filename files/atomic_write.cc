// Atomic file replacement through a sibling temporary file, fsync and rename.
#include "files/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "files/display_name.h"

namespace ostrivane {
namespace {

namespace fs = std::filesystem;

// Linux's own limit on the links followed while resolving one path.
constexpr int MAX_LINK_HOPS = 40;
// Keeps the temporary name within NAME_MAX whatever the length of the file's name.
constexpr std::size_t MAX_NAME_IN_TEMP = 200;

[[noreturn]] void fail(const fs::path& path, const std::string& why) {
  throw FileError("cannot write " + display_path(path) + ": " + why);
}

// The file that a chain of symbolic links ends at (the path itself when it is no link).
fs::path resolve_links(const fs::path& path) {
  fs::path current = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    if (hops == MAX_LINK_HOPS) fail(path, errno_text(ELOOP));
    std::error_code ec;
    const fs::path target = fs::read_symlink(current, ec);
    if (ec) fail(path, ec.message());
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
}

std::string random_suffix() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  static const char digits[] = "0123456789abcdef";
  std::string suffix(12, '0');
  std::uint64_t bits = engine();
  for (char& c : suffix) {
    c = digits[bits & 15];
    bits >>= 4;
  }
  return suffix;
}

// Owns the temporary file until it has been renamed into place.
struct TempFile {
  fs::path path;
  int fd = -1;
  bool renamed = false;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!renamed && !path.empty()) ::unlink(path.c_str());
  }
};

void write_all(int fd, std::string_view bytes, const fs::path& target) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(target, errno_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string temporary_name(std::string_view name) {
  if (name.size() > MAX_NAME_IN_TEMP) name = name.substr(0, MAX_NAME_IN_TEMP);
  return "." + std::string(name) + "." + random_suffix() + ".tmp";
}

void write_file_atomically(const fs::path& path, std::string_view bytes, LinkMode links,
                           std::optional<unsigned> mode) {
  const fs::path target = links == LinkMode::follow ? resolve_links(path) : path;

  struct stat old;
  bool keep_mode = false;
  if (::lstat(target.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) fail(target, errno_text(EISDIR));
    if (S_ISREG(old.st_mode)) {
      // A read-only file stays read-only: write only what this process may write in place.
      if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        fail(target, errno_text(errno));
      }
      keep_mode = true;
    } else if (!S_ISLNK(old.st_mode)) {
      fail(target, "not a regular file");
    }
  } else if (errno != ENOENT) {
    fail(target, errno_text(errno));
  }

  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string name = target.filename().native();

  if (keep_mode && !mode) mode = old.st_mode & 07777;
  // With its final bits known, the temporary file starts private so that no other user can
  // open it before they are set; otherwise it gets the usual 0666 less the umask.
  const mode_t create_mode = mode ? 0600 : 0666;
  TempFile temp;
  for (int attempt = 0; temp.fd < 0; ++attempt) {
    fs::path candidate = dir / temporary_name(name);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
    if (fd >= 0) {
      temp.path = std::move(candidate);
      temp.fd = fd;
    } else if (errno != EEXIST || attempt == 100) {
      fail(target, errno_text(errno));
    }
  }

  if (keep_mode) {
    // Only root may give a file away; an ordinary user's copy stays theirs.
    if (::fchown(temp.fd, old.st_uid, old.st_gid) != 0) {
      // Keeping the owner is best effort; the permission bits below are not.
    }
  }
  // After the chown, which clears set-id bits.
  if (mode && ::fchmod(temp.fd, *mode) != 0) fail(target, errno_text(errno));
  write_all(temp.fd, bytes, target);
  if (::fsync(temp.fd) != 0) fail(target, errno_text(errno));
  const int fd = temp.fd;
  temp.fd = -1;
  if (::close(fd) != 0) fail(target, errno_text(errno));
  if (::rename(temp.path.c_str(), target.c_str()) != 0) fail(target, errno_text(errno));
  temp.renamed = true;

  // Make the rename itself durable; a failure here cannot undo it, so it is not reported.
  const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}

void write_text_file(const fs::path& path, SourceView text, LinkMode links,
                     std::optional<unsigned> mode) {
  write_file_atomically(path, text, links, mode);
}

}  // namespace ostrivane
