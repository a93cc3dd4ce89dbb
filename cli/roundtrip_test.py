#!/usr/bin/env python3
"""Round trip over real standard-library files: `ostrivane-cli fix` gives back exactly the r
of every triple-quoted literal whose r was taken off and that is fixable, and changes nothing
else. CPython's own tokenize finds the literals, so this does not rest on our tokenizer.

Usage: roundtrip_test.py OSTRIVANE_CLI [STDLIB_DIR]. Exits with 77 when it cannot run.
"""
import io
import os
import re
import subprocess
import sys
import sysconfig
import tempfile
import tokenize

SKIP = 77
VALID_ESCAPE = re.compile(
    r'\\(\n|\\|\'|"|[abfnrtv]|[0-7]{1,3}|x[0-9A-Fa-f]{2}|N\{[^}]*\}|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8})')


def fixable(prefix, body):
    p = prefix.lower()
    if "r" in p or "b" in p or "\\" not in body:
        return False
    trailing = len(body) - len(body.rstrip("\\"))
    return trailing % 2 == 0 and not VALID_ESCAPE.search(body)


def apply_edits(text, edits):
    """text with the character at each index of edits replaced by the edit's text."""
    out = []
    last = 0
    for index in sorted(edits):
        out.append(text[last:index])
        out.append(edits[index])
        last = index + 1
    out.append(text[last:])
    return "".join(out)


def plan(text):
    """(stripped text, expected text after fix, stripped count, restored count, extra fixes),
    or None when the file is not suited to the test."""
    if "\r" in text or text.startswith("\ufeff"):
        return None
    # A quick filter only; the literals themselves are found through the tokens.
    if not any(q in text for q in ('r"""', "r'''", 'R"""', "R'''")):
        return None
    try:
        tokens = list(tokenize.generate_tokens(io.StringIO(text).readline))
    except (tokenize.TokenError, SyntaxError):
        return None
    line_starts = [0]
    for line in text.split("\n"):
        line_starts.append(line_starts[-1] + len(line) + 1)
    strip_at = []     # index of an r to take off
    restored = 0      # of which fix must put the r back
    keep_off = []     # index of an r that stays off (the literal is not fixable without it)
    lower = []        # index of an R that comes back as r
    extra = []        # (index, prefix length) of literals already fixable in the original
    for tok in tokens:
        if tok.type == tokenize.FSTRING_START and tok.string.lstrip("rRuUbBfF")[:3] in ('"""', "'''"):
            return None  # triple-quoted f-strings hold nested literals; leave them out
        if tok.type != tokenize.STRING:
            continue
        s = tok.string
        prefix = s[: len(s) - len(s.lstrip("rRuUbBfF"))]
        rest = s[len(prefix):]
        if rest[:3] not in ('"""', "'''"):
            continue
        body = rest[3:-3]
        index = line_starts[tok.start[0] - 1] + tok.start[1]
        if prefix in ("r", "R"):
            strip_at.append(index)
            if fixable("", body):
                restored += 1
                if prefix == "R":
                    lower.append(index)  # fix writes a lower-case r
            else:
                keep_off.append(index)
        elif fixable(prefix, body):
            extra.append((index, len(prefix)))
    if not strip_at:
        return None
    stripped = apply_edits(text, {i: "" for i in strip_at})
    # Expected: the original text, with the r still off where fix must leave it off, and the
    # literals that were fixable already given their r.
    edits = {i: "" for i in keep_off}
    edits.update({i: "r" for i in lower})
    for index, prefix_len in extra:
        # A u prefix becomes r; r goes before the quotes of a literal without prefix.
        edits[index] = "r" if prefix_len == 1 else "r" + text[index]
    expected = apply_edits(text, edits)
    return stripped, expected, len(strip_at), restored, len(extra)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    cli = sys.argv[1]
    stdlib = sys.argv[2] if len(sys.argv) > 2 else sysconfig.get_paths()["stdlib"]
    if sys.version_info[:2] != (3, 12) or not os.path.isdir(stdlib):
        print(f"skipped: needs CPython 3.12 and its standard library (have {sys.version.split()[0]}, {stdlib})")
        return SKIP

    with tempfile.TemporaryDirectory(prefix="ostrivane-roundtrip-") as tmp:
        cases = {}
        totals = [0, 0, 0]
        for root, dirs, files in os.walk(stdlib):
            dirs[:] = sorted(d for d in dirs if d not in ("site-packages", "__pycache__"))
            for name in sorted(files):
                if not name.endswith(".py"):
                    continue
                path = os.path.join(root, name)
                try:
                    with open(path, encoding="utf-8", newline="") as f:
                        text = f.read()
                except (UnicodeDecodeError, OSError):
                    continue
                result = plan(text)
                if result is None:
                    continue
                stripped, expected, count, restored, extra = result
                # A flat name: the tree's own folder names (venv, build) would be skipped.
                flat = os.path.relpath(path, stdlib).replace(os.sep, "__")
                with open(os.path.join(tmp, flat), "w", encoding="utf-8", newline="") as f:
                    f.write(stripped)
                cases[flat] = (stripped, expected, restored + extra)
                totals[0] += count
                totals[1] += restored
                totals[2] += extra

        want_fixed = totals[1] + totals[2]
        run = subprocess.run([cli, "fix", "--jobs", "2", tmp], capture_output=True, text=True)
        failures = []
        # Literals that warn but cannot take r are named, one line each, and fail the run.
        def summary(stderr):
            return [line for line in stderr.splitlines() if ": left alone: " not in line]
        left = len(run.stderr.splitlines()) - len(summary(run.stderr))
        want = [f"Fixed {want_fixed} string(s)."]
        if left:
            want.append(f"{left} string(s) that Python warns about left as they are.")
        if run.returncode != (1 if left else 0) or summary(run.stderr) != want:
            failures.append(f"fix: status {run.returncode}, stderr {run.stderr[-400:]!r}, "
                            f"expected {want}")
        for flat, (stripped, expected, fixes) in sorted(cases.items()):
            with open(os.path.join(tmp, flat), encoding="utf-8", newline="") as f:
                got = f.read()
            if got != expected:
                at = next(i for i, (a, b) in enumerate(zip(got + "\0", expected + "\0")) if a != b)
                failures.append(f"{flat}: differs at {at}: got {got[at-30:at+30]!r}, "
                                f"expected {expected[at-30:at+30]!r}")
            backup = os.path.join(tmp, flat + ".bak")
            if fixes and (not os.path.exists(backup) or open(backup, encoding="utf-8", newline="").read() != stripped):
                failures.append(f"{flat}: the backup does not hold the text as it was")
            if not fixes and os.path.exists(backup):
                failures.append(f"{flat}: a backup was written though nothing was fixable")
        again = subprocess.run([cli, "fix", tmp], capture_output=True, text=True)
        if summary(again.stderr)[:1] != ["Fixed 0 string(s)."]:
            failures.append(f"a second fix still fixed something: {again.stderr!r}")

        print(f"{len(cases)} files, {totals[0]} r prefixes taken off, {totals[1]} put back, "
              f"{totals[0] - totals[1]} left off as not fixable, {totals[2]} other fixable literals")
        for failure in failures[:20]:
            print("FAIL", failure)
        if totals[1] < 40:
            print("FAIL too few literals were restored for the test to mean much")
            return 1
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
