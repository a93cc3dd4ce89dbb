#!/usr/bin/env python3
"""ostrivane-cli fix --diff against Python's difflib.unified_diff (three lines of context).

Each case is a file of plain lines with fixable literals on chosen lines; the diff of every
file must equal difflib's, hunk boundaries included: changes separated by exactly six
unchanged lines share one hunk (as diff -u prints them), seven give two. A table of boundary
cases, then files laid out at random from a fixed seed.

Usage: diff_vs_difflib_test.py OSTRIVANE_CLI
"""
import difflib
import os
import random
import subprocess
import sys
import tempfile

# (number of lines, lines from 1 that hold a fixable literal)
CASES = [
    (1, [1]),
    (2, [2]),
    (7, [4]),
    (8, [1, 8]),
    (14, [1, 8]),        # six unchanged lines between: one hunk
    (15, [1, 9]),        # seven: two hunks
    (20, [5, 12]),
    (20, [5, 13]),
    (20, [4, 11, 18]),   # a chain of six-line gaps: one hunk
    (20, [4, 12, 20]),
    (9, [1, 2, 3, 7, 8, 9]),
    (12, [3, 4]),
    (4, [1, 2, 3, 4]),
]


def before_line(k, fixable):
    return f"s{k} = '''\\d'''" if fixable else f"x{k} = {k}"


def texts(count, changed):
    before = [before_line(k, k in changed) for k in range(1, count + 1)]
    after = [line.replace(" = '''", " = r'''") for line in before]
    return before, after


def expected_diff(name, before, after):
    lines = difflib.unified_diff([line + "\n" for line in before], [line + "\n" for line in after],
                                 "a/" + name, "b/" + name)
    return "".join(line if line.endswith("\n") else line + "\n" for line in lines)


def main():
    cli = os.path.abspath(sys.argv[1])
    rng = random.Random(20261215)
    cases = list(CASES)
    for _ in range(200):
        count = rng.randint(1, 60)
        changed = sorted(rng.sample(range(1, count + 1), rng.randint(1, min(count, 6))))
        cases.append((count, changed))
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        expected = []
        for number, (count, changed) in enumerate(cases):
            name = f"case{number:03}.py"
            before, after = texts(count, set(changed))
            with open(os.path.join(root, name), "w") as f:
                f.write("".join(line + "\n" for line in before))
            expected.append((name, expected_diff(name, before, after)))
        result = subprocess.run([cli, "fix", "--diff", "."], cwd=root, capture_output=True,
                                text=True)
        # Split the output at each file's header line.
        got = {}
        for chunk in result.stdout.split("--- a/")[1:]:
            got[chunk.split("\n", 1)[0]] = "--- a/" + chunk
        for (name, want), (count, changed) in zip(expected, cases):
            if got.get(name) != want:
                failures += 1
                print(f"{name}: {count} lines, changes on {changed}\n--- ours\n"
                      f"{got.get(name)}--- difflib\n{want}")
    print(f"{len(cases)} files compared, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
