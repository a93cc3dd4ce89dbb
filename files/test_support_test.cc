// The shared test helpers that many tests trust to report a run as it happened.
#include "files/test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace ostrivane::testing {
namespace {

namespace fs = std::filesystem;

// The script covers every field at once: cat echoes the input, pwd prints the working folder, only
// the echo goes to standard error, and exit 3 must arrive as the exit code.
TEST(RunProgram, GivesInputFolderOutputErrorsAndStatusApart) {
  TempDir dir;
  const RunResult run = run_program({"sh", "-c", "cat; pwd; echo oops >&2; exit 3"},
                                    {.input = "line\n", .cwd = dir.path()});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_FALSE(run.timed_out);
  // The expected folder is the canonical path, since the temporary folder's own path may pass
  // through a link.
  EXPECT_EQ(run.out, "line\n" + fs::canonical(dir.path()).native() + "\n");
  EXPECT_EQ(run.err, "oops\n");
}

TEST(RunProgram, ReportsAProgramThatCannotStartOrOutlivesItsLimit) {
  const RunResult missing = run_program({"/nonexistent/program", "x"});
  EXPECT_EQ(missing.exit_code, 127);
  EXPECT_EQ(missing.err, "cannot start /nonexistent/program: No such file or directory\n");

  // A one-second limit against a thirty-second sleep must end in a kill, not in a wait.
  const RunResult slow = run_program({"sleep", "30"}, {.limit = std::chrono::seconds(1)});
  EXPECT_TRUE(slow.timed_out);
  EXPECT_EQ(slow.exit_code, -1);
}

TEST(RunInChild, ReturnsTheTextOrWhyTheChildFailed) {
  const std::string child = run_in_child([] { return std::to_string(::getpid()); });
  EXPECT_FALSE(child.empty());
  // A process id different from this one's shows that fn ran in a forked child.
  EXPECT_NE(child, std::to_string(::getpid()));
  EXPECT_EQ(run_in_child([]() -> std::string { throw std::runtime_error("no luck"); }),
            "child failed: no luck");
  EXPECT_EQ(run_in_child([]() -> std::string {
              ::raise(SIGKILL);
              return "";
            }),
            "child failed: killed by signal 9");
}

TEST(RunUnprivileged, DropsRootForNobody) {
  if (!can_run_unprivileged()) GTEST_SKIP() << "cannot drop to an unprivileged user here";
  const std::string expected =
      ::geteuid() == 0 ? std::to_string(NOBODY) : std::to_string(::geteuid());
  EXPECT_EQ(run_unprivileged([] { return std::to_string(::geteuid()); }), expected);
  if (::geteuid() == 0) {
    EXPECT_EQ(run_program({"id", "-u"}, {.unprivileged = true}).out, expected + "\n");
    // A program in a folder that user cannot enter (a build in /root) is started from a copy.
    const TempDir closed;  // mode 0700
    // Copied into a folder that NOBODY cannot enter, id must still be started as that user.
    std::filesystem::copy_file("/usr/bin/id", closed / "id");
    const RunResult run = run_program({(closed / "id").native(), "-u"}, {.unprivileged = true});
    EXPECT_EQ(run.out, expected + "\n") << run.err;
  }
}

}  // namespace
}  // namespace ostrivane::testing
