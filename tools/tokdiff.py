#!/usr/bin/env python3
"""Differential test: our tokenizer (tokdump) against CPython 3.12's tokenize (tokdump.py).

    tokdiff.py --tokdump PATH --cases CASES.jsonl --corpus cases|stdlib [--cache FILE]

'cases' compares every reference case of CASES.jsonl; 'stdlib' compares every .py file under
the standard library of the Python running this script. Both sides run once over all texts;
CPython's side runs on every core. With --cache, CPython's dumps of the standard library are
kept in FILE, keyed by the interpreter's version and each file's path, size and modification
time, so a later run recomputes only what changed. Random texts are fuzz/differential_fuzz.py's
work.
Token lines must match exactly (kind, text, start, end). A failure must match in class and
message; its location is compared after mapping CPython's convention (see LOCATIONS).
Exit status: 0 when there is no difference, 1 otherwise.
"""

import argparse
import hashlib
import json
import multiprocessing
import os
import subprocess
import sys
import sysconfig
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tokdump  # noqa: E402

REFERENCE_VERSION = (3, 12, 1)

# Every deliberate deviation from CPython 3.12.1's tokenize, with its reason.
DEVIATIONS = {
    "cr": "Reference cases holding a carriage return are not compared: our reader translates "
          "CR LF and a lone CR to LF before tokenizing, so the tokenizer never sees one (given "
          "one anyway, it fails with 'invalid non-printable character U+000D' where CPython "
          "would treat it as part of a line end or glue it to the next token). Files are "
          "translated the same way on both sides.",
    "end": "A STRING or FSTRING_MIDDLE that spans lines ends at its true position. CPython "
           "3.12.0/3.12.1 decode the end's byte offset within the last line as an offset into "
           "the text from the token's first line, which is wrong when non-ASCII text is "
           "involved (python/cpython#112943, fixed in 3.12.2). Where CPython's end is exactly "
           "that wrong value, the true end is compared instead (tokdump.end_312_1).",
    "indent": "An INDENT's text is the white space of its own line, at column 0. With an "
              "f-string left open by a stray closing bracket, as in f'{)<newline>, CPython "
              "3.12.1 takes it from its line buffer, which then holds earlier lines too, and "
              "gives column -1. (Random texts only.)",
    "systemerror": "Where CPython 3.12.1's tokenize fails internally (SystemError, for a NUL "
                   "on some lines: inside an f-string, on a line that dedents), the SyntaxError "
                   "it meant to raise, its cause, is compared instead. (Random texts only.)",
    "cpython-internal": "Texts on which CPython 3.12.1's tokenize fails inside itself with "
                        "nothing it meant to raise (SystemError 'Negative size passed to "
                        "PyUnicode_New', a UnicodeDecodeError of its own) are not compared. "
                        "(Random texts only; none occur with the fixed seed.)",
    "location": "Failure locations are ours: line from 1, column from 0 in code points, at the "
                "construct at fault, not CPython's mixed conventions. They are compared after "
                "mapping, as LOCATIONS says.",
}

# How CPython's failure location relates to ours, by message. Each entry: (how, chars), where
# how is
#   "offset-1": CPython gives a 1-based column: ours is (line, offset - 1);
#   "offset":   CPython's offset is the 0-based column of the character at fault;
#   "at":       CPython's offset cannot be mapped (a byte count or the line length): our line
#               must be CPython's (or, for "unexpected EOF", not after it) and our column must
#               point at one of `chars`.
# Messages not listed use "offset-1". IndentationError and TabError compare lines only.
LOCATIONS = {
    "unexpected EOF in multi-line statement": ("at-or-before", "([{\\"),
    "unexpected character after line continuation character": ("at", "\\"),
    "source code cannot contain null bytes": ("at", "\0"),
    "too many nested f-strings": ("at", "fFrR"),
    "f-string: expressions nested too deeply": ("offset", None),
}


def stdlib_files():
    root = sysconfig.get_paths()["stdlib"]
    found = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        found.extend(os.path.join(dirpath, n) for n in sorted(filenames) if n.endswith(".py"))
    return found


def run_tokdump(exe, paths):
    out = subprocess.run([exe] + paths, stdout=subprocess.PIPE, check=False).stdout
    dumps, current = {}, None
    for line in out.decode("ascii").splitlines(keepends=True):
        if line.startswith("== "):
            current = line[3:-1]
            dumps[current] = []
        else:
            dumps[current].append(line)
    return {path: "".join(lines) for path, lines in dumps.items()}


def parse_failure(text):
    """(class, message, line, col-or-None) of a failure dump, or None for a token dump."""
    lines = text.splitlines()
    if len(lines) != 1 or not lines[0].split(" ", 1)[0].endswith("Error"):
        return None
    cls, rest = lines[0].split(" ", 1)
    quoted, loc = rest.rsplit(" ", 1)
    line, col = loc.split(",")
    return cls, quoted, int(line), None if col == "-" else int(col)


def char_at(src, line, col):
    lines = src.split("\n")
    if line < 1 or line > len(lines) or col is None or col < 0 or col >= len(lines[line - 1]):
        return None
    return lines[line - 1][col]


def compare_failures(src, ours, theirs):
    """None when the failures agree, else the reason they do not."""
    if ours is None or theirs is None:
        return "one side fails and the other does not"
    o_cls, o_msg, o_line, o_col = ours
    t_cls, t_msg, t_line, t_off = theirs
    if o_cls != t_cls or o_msg != t_msg:
        return "different failure"
    if t_cls != "TokenError":
        return None if o_line == t_line else "different line"
    message = json.loads('"%s"' % t_msg[1:-1].replace('"', '\\"').replace("\\'", "'"))
    how, chars = LOCATIONS.get(message, ("offset-1", None))
    if how == "offset-1":
        ok = (o_line, o_col) == (t_line, t_off - 1)
    elif how == "offset":
        ok = (o_line, o_col) == (t_line, t_off)
    else:
        line_ok = o_line <= t_line if how == "at-or-before" else o_line == t_line
        ok = line_ok and char_at(src, o_line, o_col) in tuple(chars)
    return None if ok else "location %d,%s does not map to CPython's %d,%d" % (
        o_line, o_col, t_line, t_off)


def first_difference(a, b):
    la, lb = a.splitlines(), b.splitlines()
    for i in range(max(len(la), len(lb))):
        x = la[i] if i < len(la) else "<end>"
        y = lb[i] if i < len(lb) else "<end>"
        if x != y:
            return i, x, y
    return None


def cpython_dump(path):
    """(dump, corrections) of one file by CPython's tokenize, or None when tokenize fails
    inside itself."""
    fixed = []
    try:
        return tokdump.dump(tokdump.read_source(path), fixed), fixed
    except Exception:
        return None


def digest(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def file_key(path):
    st = os.stat(path)
    return [st.st_size, st.st_mtime_ns]


def cpython_dumps(paths, ours_by_path, cache_file):
    """CPython's (dump, corrections) of each path, or None for a file it fails on internally.
    The cache keeps, per file, the digest of CPython's dump and its corrections, valid while
    the interpreter and the file's size and time are the same; where our dump has that digest,
    it stands in for CPython's. Everything else is computed on every core, and the cache is
    rewritten (through a temporary file) when it changed."""
    version = sys.version
    entries = {}
    if cache_file and os.path.exists(cache_file):
        try:
            with open(cache_file, encoding="utf-8") as f:
                cached = json.load(f)
            if cached.get("version") == version:
                entries = cached.get("entries", {})
        except (OSError, ValueError):
            entries = {}
    result = {}
    todo = []
    for path in paths:
        key = file_key(path)
        entry = entries.get(path)
        if entry and entry[0] == key and entry[1] is None:
            result[path] = None
        elif entry and entry[0] == key and entry[1] == digest(ours_by_path.get(path, "")):
            result[path] = (ours_by_path[path], entry[2])
        else:
            todo.append(path)
    if todo:
        with multiprocessing.Pool() as pool:
            for path, dumped in zip(todo, pool.map(cpython_dump, todo, chunksize=8)):
                result[path] = dumped
                entries[path] = [file_key(path)] + (
                    [None, []] if dumped is None else [digest(dumped[0]), dumped[1]])
        if cache_file:
            tmp = cache_file + ".tmp"
            with open(tmp, "w", encoding="utf-8") as f:
                json.dump({"version": version, "entries": entries}, f)
            os.replace(tmp, cache_file)
    print("CPython dumps: %d computed, %d from the cache" % (len(todo), len(paths) - len(todo)))
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tokdump", required=True)
    ap.add_argument("--cases", required=True)
    ap.add_argument("--corpus", choices=("cases", "stdlib"), required=True)
    ap.add_argument("--cache", help="file that keeps CPython's dumps of the standard library")
    ap.add_argument("--show", type=int, default=20, help="differences to print in full")
    args = ap.parse_args()

    if sys.version_info[:3] != REFERENCE_VERSION:
        print("note: the reference is CPython %s; this is %s" % (
            ".".join(map(str, REFERENCE_VERSION)), sys.version.split()[0]))

    skipped = []
    with tempfile.TemporaryDirectory() as tmp:
        inputs = []  # (label, path, src)
        if args.corpus == "cases":
            with open(args.cases, encoding="utf-8") as f:
                cases = [json.loads(line) for line in f if line.strip()]
            for i, case in enumerate(cases):
                if "\r" in case["src"]:
                    skipped.append((case["name"], "cr"))
                    continue
                path = os.path.join(tmp, "case%04d.py" % i)
                with open(path, "w", encoding="utf-8", newline="") as f:
                    f.write(case["src"])
                inputs.append((case["name"], path, case["src"]))
        else:
            root = sysconfig.get_paths()["stdlib"]
            for path in stdlib_files():
                inputs.append((os.path.relpath(path, root), path, tokdump.read_source(path)))
        if not inputs:
            print("no input files found")
            return 1

        ours_by_path = run_tokdump(args.tokdump, [p for _, p, _ in inputs])
        if args.corpus == "stdlib":
            theirs_by_path = cpython_dumps([p for _, p, _ in inputs], ours_by_path, args.cache)
        else:
            theirs_by_path = {}
            for _, path, src in inputs:
                fixed = []
                try:
                    theirs_by_path[path] = (tokdump.dump(src, fixed), fixed)
                except Exception:  # CPython's tokenize failing inside itself
                    theirs_by_path[path] = None

    differences = []
    corrections = []
    failures = 0
    total_chars = 0
    for label, path, src in inputs:
        total_chars += len(src)
        if theirs_by_path[path] is None:
            skipped.append((label, "cpython-internal"))
            continue
        theirs, fixed = theirs_by_path[path]
        corrections.extend((label,) + tuple(c) for c in fixed)
        ours = ours_by_path.get(path)
        if ours is None:
            differences.append((label, "tokdump printed nothing for this file", "", ""))
            continue
        t_fail, o_fail = parse_failure(theirs), parse_failure(ours)
        if t_fail or o_fail:
            failures += 1
            why = compare_failures(src, o_fail, t_fail)
            if why:
                differences.append((label, why, ours.strip(), theirs.strip()))
        elif ours != theirs:
            i, x, y = first_difference(ours, theirs)
            differences.append((label, "token %d differs" % (i + 1), x, y))

    for label, why, ours, theirs in differences[:args.show]:
        print("DIFFERENCE %s: %s\n  ours:    %s\n  CPython: %s" % (label, why, ours, theirs))
    if len(differences) > args.show:
        print("... and %d more" % (len(differences) - args.show))
    for label, start, wrong, right in corrections[:5]:
        print("deviation applied: %s token at %s: CPython %s, ours %s" % (
            label, start, wrong, right))
    for name, reason in skipped:
        print("deviation '%s': %s not compared" % (reason, name))
    print("%s: %d texts compared (%d chars, %d failing on both sides), %d skipped, "
          "%d CPython values corrected (deviations), %d differences" % (
              args.corpus, len(inputs), total_chars, failures, len(skipped), len(corrections),
              len(differences)))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
