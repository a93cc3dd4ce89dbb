#!/usr/bin/env python3
"""The repository's pre-commit hooks, run by the real pre-commit (try-repo) in a fresh project.

A staged file that adds invalid escapes in a triple-quoted and a single-quoted literal (and one
named like an option, "-x.py") is stopped by the "ostrivane" hook and repaired by "ostrivane-fix", without
.bak files; once the repairs are staged, the first hook passes.

Usage: precommit_test.py OSTRIVANE_CLI SOURCE_ROOT. Exits 77 (skipped) when pre-commit or
git is missing or SOURCE_ROOT is not a git work tree.
"""
import os
import shutil
import subprocess
import sys
import tempfile

FIXABLE = b'import re\nPATTERN = re.compile("""\\d+""")\nPATH = "C:\\Windows"\n'
FIXED = b'import re\nPATTERN = re.compile(r"""\\d+""")\nPATH = r"C:\\Windows"\n'


def main():
    cli, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for tool in ("pre-commit", "git"):
        if shutil.which(tool) is None:
            print(f"skipped: {tool} is not installed")
            return 77
    inside = subprocess.run(["git", "-C", source, "rev-parse", "--is-inside-work-tree"],
                            capture_output=True, text=True)
    if inside.stdout.strip() != "true":
        print(f"skipped: {source} is not a git work tree, which pre-commit try-repo needs")
        return 77
    with tempfile.TemporaryDirectory() as work:
        bin_dir = os.path.join(work, "bin")
        os.mkdir(bin_dir)
        os.symlink(cli, os.path.join(bin_dir, "ostrivane-cli"))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""),
                   PRE_COMMIT_HOME=os.path.join(work, "cache"), HOME=work,
                   GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.org",
                   GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.org",
                   GIT_CONFIG_NOSYSTEM="1")
        project = os.path.join(work, "project")
        os.mkdir(project)

        def run(*args):
            return subprocess.run(args, cwd=project, env=env, capture_output=True, text=True)

        def try_hook(hook):
            return run("pre-commit", "try-repo", source, hook)

        run("git", "init", "-q")
        for name in ("a.py", "-x.py"):
            with open(os.path.join(project, name), "wb") as f:
                f.write(FIXABLE)
        run("git", "add", "--", "a.py", "-x.py")

        failures = []
        first = try_hook("ostrivane")
        if first.returncode == 0 or "a.py:2:" not in first.stdout or "-x.py:2:" not in first.stdout:
            failures.append(f"the scan hook did not stop the commit:\n{first.stdout}{first.stderr}")
        fix = try_hook("ostrivane-fix")
        if fix.returncode == 0:
            failures.append(f"the fix hook did not report its changes:\n{fix.stdout}{fix.stderr}")
        for name in ("a.py", "-x.py"):
            with open(os.path.join(project, name), "rb") as f:
                if f.read() != FIXED:
                    failures.append(f"{name} was not repaired:\n{fix.stdout}{fix.stderr}")
        leftovers = sorted(n for n in os.listdir(project) if n.endswith(".bak"))
        if leftovers:
            failures.append(f"backups left in the work tree: {leftovers}")
        run("git", "add", "--", "a.py", "-x.py")
        again = try_hook("ostrivane")
        if again.returncode != 0:
            failures.append(f"the scan hook fails after the repair:\n{again.stdout}{again.stderr}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
