// Runs of ostrivane-cli fix cut short by kill -9 or Ctrl+C, and two runs at once: every file
// ends old, new, or recoverable from a copy that a later run names, and no backup is lost.
//
// The rounds with random kill times use a fixed seed; OSTRIVANE_KILL_ROUNDS and
// OSTRIVANE_KILL_SEED give a longer run with other times (scripts/interrupt_soak.sh).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "files/file_site.h"
#include "tests/hostile_support.h"

namespace ostrivane::hostile {
namespace {

constexpr std::size_t FILES = 8;
constexpr std::size_t FILE_SIZE = 1 << 20;

// A fixable literal first, so that a repair rewrites the whole file from its first byte.
std::string old_text(std::size_t i) {
  return "\"\"\"\\d\"\"\"\n# " + std::string(FILE_SIZE, static_cast<char>('a' + i % 26)) + "\n";
}
std::string new_text(std::size_t i) { return "r" + old_text(i); }
std::string name_of(std::size_t i) { return "m" + std::to_string(i) + ".py"; }

// FILES files, each with a second name in the tree, so that each is rewritten in place.
void make_tree(const fs::path& tree) {
  for (std::size_t i = 0; i < FILES; ++i) {
    write_bytes(tree / name_of(i), old_text(i));
    fs::create_hard_link(tree / name_of(i), tree / ("m" + std::to_string(i) + ".link"));
  }
}

bool any_recovery_copy(const fs::path& tree) {
  for (std::size_t i = 0; i < FILES; ++i) {
    if (::access((tree / recovery_name(name_of(i))).c_str(), F_OK) == 0) return true;
  }
  return false;
}

pid_t start_fix(const fs::path& tree) {
  const std::string cli = cli_path();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(cli.c_str(), cli.c_str(), "fix", "--no-backup", "--jobs", "1", tree.c_str(), nullptr);
    ::_exit(127);
  }
  return pid;
}

// How a run ended: the signal that ended it, or 0.
int wait_for(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Sends signal once a recovery copy appears (an in-place rewrite is under way); false when
// the run ended without one.
bool signal_at_recovery_copy(pid_t pid, const fs::path& tree, int signal) {
  for (;;) {
    if (any_recovery_copy(tree)) {
      ::kill(pid, signal);
      return true;
    }
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return false;  // ended; wait_for collects it
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

struct States {
  std::size_t old_ones = 0;
  std::size_t new_ones = 0;
  std::size_t recoverable = 0;  // neither, with a recovery copy holding the old bytes
  std::size_t lost = 0;         // neither, and nothing to restore it from
  std::size_t copies = 0;       // recovery copies left
};

States states_of(const fs::path& tree) {
  States states;
  for (std::size_t i = 0; i < FILES; ++i) {
    const std::string bytes = read_bytes(tree / name_of(i));
    const fs::path copy = tree / recovery_name(name_of(i));
    const bool has_copy = fs::exists(copy);
    states.copies += has_copy ? 1 : 0;
    if (bytes == old_text(i)) {
      ++states.old_ones;
    } else if (bytes == new_text(i)) {
      ++states.new_ones;
    } else if (has_copy && read_bytes(copy) == old_text(i)) {
      ++states.recoverable;
    } else {
      ++states.lost;
    }
  }
  return states;
}

// A later run names each recovery copy, fails, and leaves those files as they are.
void expect_later_run_names_copies(const fs::path& tree) {
  std::vector<std::string> with_copy;
  for (std::size_t i = 0; i < FILES; ++i) {
    if (fs::exists(tree / recovery_name(name_of(i)))) with_copy.push_back(name_of(i));
  }
  if (with_copy.empty()) return;
  const Snapshot before = snapshot(tree);
  const RunResult again = run_cli({"fix", tree.native()});
  EXPECT_EQ(again.exit_code, 1) << again.err;
  const Snapshot after = snapshot(tree);
  for (const std::string& name : with_copy) {
    const std::string copy = (tree / recovery_name(name)).native();
    EXPECT_NE(again.err.find(copy + " holds its bytes from a repair that was interrupted"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(after.at(name), before.at(name)) << name;
    EXPECT_EQ(after.count(name + ".bak"), before.count(name + ".bak")) << name;
  }
}

TEST(RepairInterrupt, KillNineDuringAnInPlaceRewriteLeavesANamedRecoveryCopy) {
  if (cli_path().empty()) GTEST_SKIP() << "ostrivane-cli was not built";
  TempDir tree;
  make_tree(tree.path());
  const pid_t pid = start_fix(tree.path());
  const bool caught = signal_at_recovery_copy(pid, tree.path(), SIGKILL);
  wait_for(pid);
  ASSERT_TRUE(caught) << "no recovery copy was ever on disk during the in-place rewrites";
  const States states = states_of(tree.path());
  EXPECT_EQ(states.lost, 0u);
  EXPECT_GE(states.copies, 1u);
  expect_later_run_names_copies(tree.path());
}

TEST(RepairInterrupt, KillNineAtRandomMomentsNeverLosesAFile) {
  if (cli_path().empty()) GTEST_SKIP() << "ostrivane-cli was not built";
  const char* rounds_text = std::getenv("OSTRIVANE_KILL_ROUNDS");
  const char* seed_text = std::getenv("OSTRIVANE_KILL_SEED");
  const int rounds = rounds_text != nullptr ? std::atoi(rounds_text) : 6;
  std::mt19937 random(seed_text != nullptr ? static_cast<unsigned>(std::atoi(seed_text)) : 1u);
  States total;
  for (int round = 0; round < rounds; ++round) {
    TempDir tree;
    make_tree(tree.path());
    const pid_t pid = start_fix(tree.path());
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<int>(0, 600'000)(random)));
    ::kill(pid, SIGKILL);
    wait_for(pid);
    const States states = states_of(tree.path());
    ASSERT_EQ(states.lost, 0u) << "round " << round;
    expect_later_run_names_copies(tree.path());
    total.old_ones += states.old_ones;
    total.new_ones += states.new_ones;
    total.recoverable += states.recoverable;
  }
  std::printf("%d rounds: %zu files old, %zu new, %zu recoverable from their copy, 0 lost\n",
              rounds, total.old_ones, total.new_ones, total.recoverable);
}

// Ctrl+C while a file is rewritten in place: that file is finished first, then the run ends
// by the signal; no file is torn and no recovery copy is left.
TEST(RepairInterrupt, CtrlCWaitsForTheFileBeingWritten) {
  if (cli_path().empty()) GTEST_SKIP() << "ostrivane-cli was not built";
  TempDir tree;
  make_tree(tree.path());
  const pid_t pid = start_fix(tree.path());
  const bool caught = signal_at_recovery_copy(pid, tree.path(), SIGINT);
  EXPECT_EQ(wait_for(pid), SIGINT);
  ASSERT_TRUE(caught) << "no recovery copy was ever on disk during the in-place rewrites";
  const States states = states_of(tree.path());
  EXPECT_EQ(states.old_ones + states.new_ones, FILES);
  EXPECT_GE(states.new_ones, 1u);
  EXPECT_EQ(states.copies, 0u);
}

// Two runs at once on one tree: each file is repaired by one of them, with its backup; the
// other refuses it or finds nothing left to do, and the counts add up to the literals.
TEST(RepairInterrupt, TwoRunsAtOnceKeepEveryBackupAndCountEachLiteralOnce) {
  if (cli_path().empty()) GTEST_SKIP() << "ostrivane-cli was not built";
  constexpr int ROUNDS = 8;
  constexpr std::size_t COUNT = 20;
  const std::string fixable = "x = '''\\d'''\n# " + std::string(64 * 1024, 'x') + "\n";
  const auto fixed_count = [](const std::string& err) {
    const std::size_t at = err.find("Fixed ");
    return at == std::string::npos ? 0ul : std::stoul(err.substr(at + 6));
  };
  for (int round = 0; round < ROUNDS; ++round) {
    TempDir tree;
    for (std::size_t i = 0; i < COUNT; ++i) write_bytes(tree / name_of(i), fixable);
    RunResult first;
    RunResult second;
    std::thread other([&] { second = run_cli({"fix", "--jobs", "1", tree.path()}); });
    first = run_cli({"fix", "--jobs", "1", tree.path()});
    other.join();
    EXPECT_EQ(fixed_count(first.err) + fixed_count(second.err), COUNT) << first.err << "---\n"
                                                                       << second.err;
    for (std::size_t i = 0; i < COUNT; ++i) {
      EXPECT_EQ(read_bytes(tree / name_of(i)), fixable.substr(0, 4) + "r" + fixable.substr(4))
          << name_of(i);
      ASSERT_TRUE(fs::exists(tree / (name_of(i) + ".bak")))
          << "round " << round << ", " << name_of(i);
      EXPECT_EQ(read_bytes(tree / (name_of(i) + ".bak")), fixable);
    }
    for (const RunResult* run : {&first, &second}) {
      for (std::size_t at = run->err.find("cannot fix "); at != std::string::npos;
           at = run->err.find("cannot fix ", at + 1)) {
        const std::string line = run->err.substr(at, run->err.find('\n', at) - at);
        EXPECT_TRUE(line.ends_with(": being repaired by another run") ||
                    line.ends_with(": changed while being repaired"))
            << line;
      }
    }
  }
}

}  // namespace
}  // namespace ostrivane::hostile
