#!/usr/bin/env python3
"""Differential test of `--all-strings` against CPython 3.12: every string literal, each judged
on its own.

1. Random texts from a fixed seed, one expression per file: one to three literals side by side
   (implicit concatenation), single- or triple-quoted, of every prefix in either case, with
   escapes of every kind, escaped quotes, line continuations, replacement fields holding
   literals of their own (also inside triple-quoted f-strings) and self-documenting fields.
   Only texts that CPython 3.12 compiles are kept. Every literal's "warns" must be what CPython
   reports when it compiles that literal alone; then `fix --all-strings --escape-invalid`
   must keep every value, and leave no warning but those of the literals it names as left
   alone (raw literals are left as they are: a raw f-string's format spec may still warn).
2. Every string literal of the standard library: "warns" against CPython.

A literal that holds another literal which warns on its own (an f-string's field) is left out
of the comparison: CPython's warnings cannot be told apart there. Raw literals have no row.

Usage: all_strings_test.py OSTRIVANE_CLI [STDLIB_DIR]. Exits with 77 when it cannot run.
"""
import io
import multiprocessing
import os
import random
import re
import subprocess
import sys
import sysconfig
import tempfile
import tokenize
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from warns_test import BODIES, IGNORED_DIRS, cpython_report, scan_rows  # noqa: E402

SKIP = 77
RANDOM_FILES = 1500
STR_PREFIXES = ["", "u", "U", "f", "F", "r", "R", "rf", "Fr"]
BYTES_PREFIXES = ["b", "B", "rb", "bR"]
FIELD_PIECES = [
    "{x}", "{x=}", "{ x = }", "{x:>4}", r"{x:\>4}", "{x!r}", "{'\\d'}", '{"\\n"}', "{'a' '\\w'}",
    "{'\\d'=}", '{f"\\d{x}"}', '{f"{x}"}', "{'''\\s'''}", "{r'\\d'}", '{len("\\t")=}',
]


def literals(text):
    """[(line, quote col, source, sources nested in it)] of every STRING token and every
    f-string, from its FSTRING_START to its FSTRING_END; nested: the literals inside an
    f-string's replacement fields, at any depth."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # tokenize repeats CPython's escape warnings
        tokens = list(tokenize.generate_tokens(io.StringIO(text).readline))
    lines = text.split("\n")
    out = []
    open_fstrings = []  # indexes into out
    for tok in tokens:
        if tok.type == tokenize.STRING or tok.type == tokenize.FSTRING_START:
            s = tok.string
            prefix = s[: len(s) - len(s.lstrip("rRuUbBfF"))]
            out.append([tok.start[0], tok.start[1] + len(prefix), s, [], tok.start, prefix])
            if tok.type == tokenize.STRING:
                for k in open_fstrings:
                    out[k][3].append(s)
            else:
                open_fstrings.append(len(out) - 1)
        elif tok.type == tokenize.FSTRING_END:
            k = open_fstrings.pop()
            (l1, c1), (l2, c2) = out[k][4], tok.end
            source = "\n".join(lines[l1 - 1:l2])
            source = source[c1:len(source) - len(lines[l2 - 1]) + c2]
            out[k][2] = source
            for j in open_fstrings:
                out[j][3].append(source)
    return [(line, col, source, nested) for line, col, source, nested, _, prefix in out
            if "r" not in prefix.lower()]


def own_warns(source, nested):
    """Whether CPython warns about a literal itself, or None when a literal nested in it warns
    on its own."""
    if any(cpython_report(n)[0] for n in nested):
        return None
    return cpython_report(source)[0]


def cpython_literals(path):
    """[(line, quote col, source, CPython warns or None)] of one file, or [] when it is left
    out (a CR, a byte-order mark, or text CPython does not tokenize)."""
    try:
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        if "\r" in text or text.startswith("\ufeff"):
            return []
        return [(line, col, source, own_warns(source, nested))
                for line, col, source, nested in literals(text)]
    except (UnicodeDecodeError, SyntaxError, tokenize.TokenError):
        return []


def compare_warns(cli, files, failures, pool):
    """(literals compared, of which CPython warns about, left out) over files."""
    rows = scan_rows(cli, files, "--all-strings")
    compared = warned = left_out = 0
    for path, found in zip(files, pool.imap(cpython_literals, files, chunksize=8)):
        for line, col, source, theirs in found:
            if theirs is None:
                left_out += 1
                continue
            row = rows.get((path, line, col))
            ours = bool(row and row["warns"])
            compared += 1
            warned += theirs
            if ours != theirs:
                failures.append(f"{path}:{line}:{col}: warns {ours}, CPython {theirs}: "
                                f"{source[:70]!r}")
    return compared, warned, left_out


def random_literal(rng, as_bytes):
    prefix = rng.choice(BYTES_PREFIXES if as_bytes else STR_PREFIXES)
    quote = rng.choice(["'", '"', "'''", '"""'])
    pieces = [b for b in BODIES if b != "plain"] + ["a", "\\'", '\\"']
    if "f" in prefix.lower():
        pieces += FIELD_PIECES
    body = ""
    for _ in range(rng.randint(1, 4)):
        piece = rng.choice(pieces)
        if as_bytes and not piece.isascii():
            continue
        if len(quote) == 1 and "\n" in piece and piece != "\\\n":
            continue
        body += piece
    # A quote of the literal's own kind at the end of a triple-quoted body would close it.
    if body.endswith(quote[0]) and not body.endswith("\\" + quote[0]):
        body += "a"
    return f"{prefix}{quote}{body}{quote}"


def random_sources(count):
    """{name: "v = EXPR\\n"} of texts CPython 3.12 compiles, from a fixed seed."""
    rng = random.Random(21)
    sources = {}
    while len(sources) < count:
        as_bytes = rng.random() < 0.15
        expr = " ".join(random_literal(rng, as_bytes) for _ in range(rng.randint(1, 3)))
        text = f"v = {expr}\n"
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            try:
                compile(text, "<random>", "exec")
            except (SyntaxError, ValueError):
                continue
        sources[f"r{len(sources):04d}.py"] = text
    return sources


def random_round(cli, tmp, failures, pool):
    sources = random_sources(RANDOM_FILES)
    for name, text in sources.items():
        with open(os.path.join(tmp, name), "w", encoding="utf-8") as f:
            f.write(text)
    files = sorted(os.path.join(tmp, n) for n in sources)
    compared, warned, left_out = compare_warns(cli, files, failures, pool)

    run = subprocess.run([cli, "fix", "--all-strings", "--escape-invalid", "--no-backup", tmp],
                         capture_output=True, text=True)
    left_alone = {os.path.basename(line.split(":")[0]) for line in run.stderr.splitlines()
                  if ": left alone: " in line}
    changed = repaired = 0
    for name, text in sorted(sources.items()):
        with open(os.path.join(tmp, name), encoding="utf-8") as f:
            after_text = f.read()
        if after_text == text:
            continue
        repaired += 1
        old = cpython_report(text[4:-1])
        new = cpython_report(after_text[4:-1])
        if old[2] and old[1] is not None and (new[1] != old[1] or type(new[1]) is not type(old[1])):
            changed += 1
            failures.append(f"{name}: value {old[1]!r} became {new[1]!r}: "
                            f"{text!r} -> {after_text!r}")
        if name not in left_alone and any(own_warns(source, nested) for _, _, source, nested
                                          in literals(after_text)):
            failures.append(f"{name}: still warns after the repair: {after_text!r}")
    return compared, warned, left_out, repaired, changed


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    cli = sys.argv[1]
    stdlib = sys.argv[2] if len(sys.argv) > 2 else sysconfig.get_paths()["stdlib"]
    if sys.version_info[:2] != (3, 12) or not os.path.isdir(stdlib):
        print(f"skipped: needs CPython 3.12 and its standard library (have {sys.version.split()[0]})")
        return SKIP
    failures = []
    pool = multiprocessing.Pool()
    with tempfile.TemporaryDirectory(prefix="ostrivane-all-strings-") as tmp:
        compared, warned, left_out, repaired, changed = random_round(cli, tmp, failures, pool)
    print(f"random: {RANDOM_FILES} files, {compared} literals compared, {warned} warn in "
          f"CPython, {left_out} left out; {repaired} files repaired, {changed} values changed")
    if warned < 100:
        failures.append("too few random literals warn for the test to mean much")
    files = []
    for root, dirs, names in os.walk(stdlib):
        dirs[:] = sorted(d for d in dirs if d not in IGNORED_DIRS)
        files += [os.path.join(root, n) for n in sorted(names) if n.endswith(".py")]
    compared, warned, left_out = compare_warns(cli, files, failures, pool)
    pool.close()
    pool.join()
    print(f"standard library: {len(files)} files, {compared} string literals compared, "
          f"{warned} warn in CPython, {left_out} left out (literals nested in them warn)")
    for failure in failures[:30]:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
