// Temporary trees, snapshots, timed program runs and unprivileged children for hostile tests.
#include "tests/hostile_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace ostrivane::hostile {
namespace {

// Makes every folder below root listable and writable again so that it can be removed.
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

void snapshot_into(const fs::path& root, const fs::path& dir, Snapshot& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) continue;
    Entry entry;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    entry.mode = mode;
    if (S_ISREG(st.st_mode)) {
      entry.type = 'f';
      std::ifstream in(p, std::ios::binary);
      entry.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (!in.good() && !in.eof()) entry.bytes = "<unreadable>";
    } else if (S_ISDIR(st.st_mode)) {
      entry.type = 'd';
    } else if (S_ISLNK(st.st_mode)) {
      entry.type = 'l';
      entry.bytes = fs::read_symlink(p, ec).native();
      ec.clear();
    } else if (S_ISFIFO(st.st_mode)) {
      entry.type = 'p';
    } else {
      entry.type = '?';
    }
    out[p.lexically_relative(root).native()] = entry;
    if (entry.type == 'd') snapshot_into(root, p, out);
  }
}

std::string read_all_fd(int fd) {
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

}  // namespace

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "ostrivane-hostile-XXXXXX").native();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Listable by everyone, so that an unprivileged child can reach what the test gives it.
  fs::permissions(path_, fs::perms::all);
}

TempTree::~TempTree() {
  open_up(path_);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

Snapshot snapshot(const fs::path& root) {
  Snapshot out;
  snapshot_into(root, root, out);
  return out;
}

std::vector<std::string> changed_paths(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> out;
  for (const auto& [path, entry] : before) {
    const auto it = after.find(path);
    if (it == after.end() || !(it->second == entry)) out.push_back(path);
  }
  for (const auto& [path, entry] : after)
    if (!before.contains(path)) out.push_back(path);
  return out;
}

RunResult run_program(const std::vector<std::string>& argv, std::chrono::seconds limit) {
  RunResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (rc != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
    return result;
  }
  // Read both pipes on threads so that neither can fill up and stall the child.
  std::thread err_reader([&] { result.err = read_all_fd(err_pipe[0]); });
  std::thread out_reader([&] { result.out = read_all_fd(out_pipe[0]); });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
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

std::string cli_path() {
#ifdef OSTRIVANE_CLI_PATH
  return OSTRIVANE_CLI_PATH;
#else
  return "";
#endif
}

RunResult run_cli(const std::vector<std::string>& args, bool unprivileged) {
  std::vector<std::string> argv;
  if (unprivileged && ::geteuid() == 0) {
    argv = {"setpriv", "--reuid=" + std::to_string(NOBODY), "--regid=" + std::to_string(NOBODY),
            "--clear-groups", "--"};
  }
  argv.push_back(cli_path());
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv);
}

bool can_run_unprivileged() {
  if (::geteuid() != 0) return true;
  return in_unprivileged_child([] { return std::string("ok"); }) == "ok";
}

}  // namespace ostrivane::hostile
