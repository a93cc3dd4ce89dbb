// Temporary folders, file bytes, program runs and child processes for the tests.
#include "files/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "files/collect_parts.h"
#include "files/fd.h"
#include "files/file_error.h"

namespace ostrivane::testing {

namespace fs = std::filesystem;

namespace {

std::runtime_error errno_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// Gives root and every folder below it its owner's permissions back, so that it can be removed.
void open_up(const fs::path& root) {
  std::error_code ec;
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_directory(type_ec) && !it->is_symlink(type_ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, type_ec);
    }
  }
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string read_all(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// A user and group that no other test runs as: a run with a process limit is counted alone,
// not with the processes of tests that run as "nobody" at the same time.
constexpr uid_t LIMITED_RUN_ID = 64999;

// In a child process: gives up root for user and group id, groups included. True when the
// process holds no root privileges afterwards.
bool drop_privileges(uid_t id = NOBODY) {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(id) == 0 && ::setuid(id) == 0;
}

pid_t fork_child() {
  std::fflush(nullptr);  // the child must not write out the parent's buffered output again
  const pid_t pid = ::fork();
  if (pid < 0) throw errno_error("fork");
  return pid;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "ostrivane-test-XXXXXX").native();
  if (::mkdtemp(pattern.data()) == nullptr) throw errno_error("mkdtemp " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  open_up(path_);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void write_bytes(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file " + path.native());
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read test file " + path.native());
  // Copied through the stream buffer in bulk: the tests read files of many megabytes, and
  // their own code is built without optimisation.
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

unsigned mode_of(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path.native());
  return st.st_mode & 07777;
}

namespace {

// Copies of programs that an unprivileged user can start, made once per program: a build
// folder inside a folder others cannot enter (a clone in /root) would refuse that user.
class ReachableCopies {
  // rwxr-xr-x: everyone may enter the folder and start the copies.
  static constexpr fs::perms OPEN_TO_ALL = fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec;

 public:
  ~ReachableCopies() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  // The copy of program, in a folder everyone can enter; throws std::runtime_error when it
  // cannot be made.
  std::string of(const std::string& program) {
    const std::lock_guard lock(mutex_);
    if (auto found = copies_.find(program); found != copies_.end()) return found->second;
    if (folder_.empty()) {
      std::string pattern = (fs::temp_directory_path() / "ostrivane-programs-XXXXXX").native();
      if (::mkdtemp(pattern.data()) == nullptr) throw errno_error("mkdtemp");
      folder_ = pattern;
      fs::permissions(folder_, OPEN_TO_ALL);
    }
    const fs::path copy =
        folder_ / (std::to_string(copies_.size()) + "-" + fs::path(program).filename().native());
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, OPEN_TO_ALL);
    return copies_.emplace(program, copy.native()).first->second;
  }

 private:
  std::mutex mutex_;
  fs::path folder_;
  std::map<std::string, std::string> copies_;
};

ReachableCopies reachable_copies;

}  // namespace

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options) {
  if (argv.empty()) throw std::invalid_argument("run_program: no program");
  // Everything the child uses is made here: between fork and exec it only calls the system.
  std::vector<std::string> words = argv;
  if (options.unprivileged && words[0].find('/') != std::string::npos) {
    words[0] = reachable_copies.of(words[0]);
  }
  std::vector<char*> args;
  for (const std::string& a : words) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int input = ::memfd_create("input", MFD_CLOEXEC);
  if (input < 0) throw errno_error("memfd_create");
  write_all(input, options.input);
  ::lseek(input, 0, SEEK_SET);
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw errno_error("pipe");
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw errno_error("pipe");

  const pid_t pid = fork_child();
  if (pid == 0) {
    ::dup2(input, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    const char* failure = "cannot drop privileges";
    if (options.process_limit > 0) {
      const struct rlimit limit { options.process_limit, options.process_limit };
      ::setrlimit(RLIMIT_NPROC, &limit);
    }
    if (!options.unprivileged ||
        drop_privileges(options.process_limit > 0 ? LIMITED_RUN_ID : NOBODY)) {
      if (options.cwd.empty() || ::chdir(options.cwd.c_str()) == 0) {
        ::execvp(args[0], args.data());
      }
      failure = std::strerror(errno);
    }
    const char* program = args[0];
    for (const char* piece : {"cannot start ", program, ": ", failure, "\n"}) write_all(2, piece);
    ::_exit(127);
  }
  ::close(input);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  RunResult result;
  // Both pipes are read on threads so that neither can fill up and stall the child.
  std::thread err_reader([&] { result.err = read_all(err_pipe[0]); });
  std::thread out_reader([&] { result.out = read_all(out_pipe[0]); });
  const auto deadline = std::chrono::steady_clock::now() + options.limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  out_reader.join();
  err_reader.join();
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  result.exit_code = (!result.timed_out && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string run_in_child(const std::function<std::string()>& fn) {
  int text_pipe[2];
  if (::pipe2(text_pipe, O_CLOEXEC) != 0) throw errno_error("pipe");
  const pid_t pid = fork_child();
  if (pid == 0) {
    ::close(text_pipe[0]);
    std::string text;
    try {
      text = fn();
    } catch (const std::exception& e) {
      text = std::string("child failed: ") + e.what();
    } catch (...) {
      text = "child failed: an exception";
    }
    write_all(text_pipe[1], text);
    ::_exit(0);  // no exit handlers: they belong to the parent
  }
  ::close(text_pipe[1]);
  const std::string text = read_all(text_pipe[0]);
  ::close(text_pipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    return "child failed: killed by signal " + std::to_string(WTERMSIG(status));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: exit status";
  return text;
}

std::string run_unprivileged(const std::function<std::string()>& fn) {
  return run_in_child([&] {
    if (!drop_privileges()) throw std::runtime_error("cannot drop privileges");
    return fn();
  });
}

bool can_run_unprivileged() {
  return run_unprivileged([] { return std::string("ok"); }) == "ok";
}

PyFiles gather_py_files_at(const fs::path& folder, bool recurse) {
  const Fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    const int error = errno;
    if (!recurse) fail("cannot list", folder, error);
    PyFiles found;
    add_unlisted(found, folder.native(), errno_text(error));
    return found;
  }
  return gather_py_files(dir.get(), folder.native(), recurse);
}

std::vector<fs::path> py_files_of(const fs::path& folder, bool recurse) {
  std::vector<fs::path> files;
  for (std::string& name : gather_py_files_at(folder, recurse).files) files.emplace_back(name);
  return files;
}

}  // namespace ostrivane::testing
