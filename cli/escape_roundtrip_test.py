#!/usr/bin/env python3
"""Round trip of `ostrivane-cli fix --escape-invalid` over real standard-library files whose
triple-quoted literals had their r taken off: afterwards no literal that CPython 3.12 warned
about warns any more (except those the tool names as left alone, with a reason), and CPython
gives every string literal of every file the same value as before (a literal that had no value
may gain one only by getting its r back). With --all-strings, the r is taken off every raw
string literal, and `fix --all-strings --escape-invalid` must leave none of them warning.

Usage: escape_roundtrip_test.py OSTRIVANE_CLI [--all-strings] [STDLIB_DIR]. Exits with 77 when
it cannot run.
"""
import io
import multiprocessing
import os
import re
import subprocess
import sys
import sysconfig
import tempfile
import tokenize
import warnings

SKIP = 77
NO_VALUE = object()


def literal(source):
    """(value or NO_VALUE, warns) of one string token compiled by CPython on its own."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            value = eval(compile(source, "<literal>", "eval"))
        except SyntaxError:
            return NO_VALUE, False
    return value, any(issubclass(w.category, SyntaxWarning) for w in caught)


def strings(text):
    """[(line, col, token text)] of every STRING token."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        tokens = tokenize.generate_tokens(io.StringIO(text).readline)
        return [(t.start[0], t.start[1], t.string) for t in tokens if t.type == tokenize.STRING]


def prefix_of(s):
    return s[: len(s) - len(s.lstrip("rRuUbBfF"))]


ALL_STRINGS = "--all-strings" in sys.argv


def judged(s):
    """Whether the tool looks at a STRING token's literal in this run."""
    return ALL_STRINGS or s[len(prefix_of(s)):len(prefix_of(s)) + 3] in ('"""', "'''")


def strip_r(text):
    """text with the r taken off every raw STRING token the tool looks at, and how many."""
    lines = text.split("\n")
    starts = [0]
    for line in lines:
        starts.append(starts[-1] + len(line) + 1)
    cuts = []
    for line, col, s in strings(text):
        prefix = prefix_of(s)
        if "r" in prefix.lower() and judged(s):
            at = starts[line - 1] + col
            cuts += [at + k for k, c in enumerate(prefix) if c in "rR"]
    for at in sorted(cuts, reverse=True):
        text = text[:at] + text[at + 1:]
    return text, len(cuts)


def stripped_file(path):
    """(text with the r of its triple-quoted literals taken off, how many, its STRING tokens),
    or None when the file is left out or had no r to take off."""
    try:
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        if "\r" in text or text.startswith("\ufeff"):
            return None
        stripped, count = strip_r(text)
        if count == 0:
            return None
        return stripped, count, strings(stripped)
    except (UnicodeDecodeError, SyntaxError, tokenize.TokenError):
        return None


def compared_file(job):
    """CPython's view of one repaired file beside the same file before the repair: None when
    the number of STRING tokens differs, else [(line, col, old, new, old value, old warns, new
    value, new warns)] with NO_VALUE given as None and a flag."""
    path, before = job
    with open(path, encoding="utf-8", newline="") as f:
        after = strings(f.read())
    if len(after) != len(before):
        return len(after)
    out = []
    for (line, col, old), (_, _, new) in zip(before, after):
        old_value, old_warns = literal(old)
        new_value, new_warns = literal(new)
        # Values cross processes by pickling; NO_VALUE would not stay the same object.
        out.append((line, col, old, new, old_value is NO_VALUE, old_value, old_warns,
                    new_value is NO_VALUE, new_value, new_warns))
    return out


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    args = [a for a in sys.argv[1:] if a != "--all-strings"]
    cli = args[0]
    stdlib = args[1] if len(args) > 1 else sysconfig.get_paths()["stdlib"]
    choice = ["--all-strings"] if ALL_STRINGS else []
    if sys.version_info[:2] != (3, 12) or not os.path.isdir(stdlib):
        print(f"skipped: needs CPython 3.12 and its standard library (have {sys.version.split()[0]})")
        return SKIP
    failures = []
    # CPython's side (tokenizing and compiling every literal) runs on every core.
    pool = multiprocessing.Pool()
    with tempfile.TemporaryDirectory(prefix="ostrivane-escape-roundtrip-") as tmp:
        cases = {}
        stripped_total = 0
        paths = []
        for root, dirs, files in os.walk(stdlib):
            dirs[:] = sorted(d for d in dirs if d not in ("site-packages", "__pycache__"))
            paths += [os.path.join(root, n) for n in sorted(files) if n.endswith(".py")]
        for path, found in zip(paths, pool.imap(stripped_file, paths, chunksize=8)):
            if found is None:
                continue
            stripped, count, before = found
            flat = os.path.relpath(path, stdlib).replace(os.sep, "__")
            with open(os.path.join(tmp, flat), "w", encoding="utf-8", newline="") as f:
                f.write(stripped)
            cases[flat] = before
            stripped_total += count

        def rows(*extra):
            run = subprocess.run([cli, "scan", "--jobs", "2", *choice, *extra, tmp],
                                 capture_output=True, text=True)
            return len(run.stdout.splitlines())
        all_rows, invalid_rows = rows(), rows("--only-invalid")

        run = subprocess.run([cli, "fix", *choice, "--escape-invalid", "--jobs", "2", tmp],
                             capture_output=True, text=True)
        fixed = re.search(r"^Fixed (\d+) string\(s\)\.$", run.stderr, re.M)
        escaped = re.search(r"^Escaped (\d+) string\(s\)\.$", run.stderr, re.M)
        left_alone = set()
        for line in run.stderr.splitlines():
            m = re.match(r"^(.*):(\d+):(\d+): left alone: ", line)
            if m:
                # The path as given (here outside the working directory), the column from 1.
                left_alone.add((os.path.basename(m.group(1)), int(m.group(2)),
                                int(m.group(3)) - 1))
        # A literal that warns and is left as it is makes the run fail.
        if run.returncode != (1 if left_alone else 0) or not fixed or not escaped:
            failures.append(f"fix: status {run.returncode}, stderr {run.stderr[-500:]!r}")

        compared = warned = changed = 0
        names = sorted(cases)
        jobs = [(os.path.join(tmp, flat), cases[flat]) for flat in names]
        for flat, result in zip(names, pool.imap(compared_file, jobs, chunksize=4)):
            if isinstance(result, int):
                failures.append(f"{flat}: {len(cases[flat])} string tokens before, {result} after")
                continue
            for (line, col, old, new, old_none, old_value, old_warns, new_none, new_value,
                 new_warns) in result:
                old_value = NO_VALUE if old_none else old_value
                new_value = NO_VALUE if new_none else new_value
                compared += 1
                quote_col = col + len(prefix_of(old))
                triple = judged(old)
                warned += old_warns and triple
                if old_value is NO_VALUE:
                    if new_value is not NO_VALUE and "r" not in prefix_of(new).lower():
                        failures.append(f"{flat}:{line}: gained a value without r: {new[:60]!r}")
                elif new_value is NO_VALUE or new_value != old_value or \
                        type(new_value) is not type(old_value):
                    changed += 1
                    failures.append(f"{flat}:{line}: value changed: {old[:60]!r} -> {new[:60]!r}")
                if triple and new_warns and (flat, line, quote_col) not in left_alone:
                    failures.append(f"{flat}:{line}: still warns: {new[:60]!r}")

        pool.close()
        pool.join()
        again = subprocess.run([cli, "fix", *choice, "--escape-invalid", tmp],
                               capture_output=True, text=True)
        if "Fixed 0 string(s).\nEscaped 0 string(s).\n" not in again.stderr:
            failures.append(f"a second run still repaired something: {again.stderr[-300:]!r}")

        print(f"{len(cases)} files, {stripped_total} r prefixes taken off; rows: {all_rows}, "
              f"with --only-invalid: {invalid_rows}; {fixed and fixed.group(1)} given r, "
              f"{escaped and escaped.group(1)} escaped, {len(left_alone)} left alone; "
              f"{compared} string literals compared, {warned} of those judged warned before, "
              f"{changed} values changed")
        for failure in failures[:30]:
            print("FAIL", failure)
        if escaped and int(escaped.group(1)) < 10:
            print("FAIL too few literals were escaped for the test to mean much")
            return 1
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
