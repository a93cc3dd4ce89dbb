#!/usr/bin/env python3
"""Differential test: our tokenizer (tokdump) against CPython 3.12's tokenize (tokdump.py).

    tokdiff.py --tokdump PATH --cases CASES.jsonl --corpus cases|stdlib|fuzz

'cases' compares every reference case of CASES.jsonl; 'stdlib' compares every .py file under
the standard library of the Python running this script; 'fuzz' compares random texts (fixed
seed): strings of fragments that stress strings, f-strings, brackets and indentation, and
stretches of stdlib files with such fragments inserted or characters deleted. Both sides run
once over all texts.
Token lines must match exactly (kind, text, start, end). A failure must match in class and
message; its location is compared after mapping CPython's convention (see LOCATIONS).
Exit status: 0 when there is no difference, 1 otherwise.
"""

import argparse
import json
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


# Fragments of random texts: quotes and prefixes, braces, specs, escapes, line breaks,
# indentation, numbers, brackets, odd characters.
FUZZ_PIECES = [
    'f"', "f'", 'f"""', "f'''", 'rf"', "Fr'", '"', "'", '"""', "'''", 'b"', 'u"', 'r"', "ur'",
    "{", "}", "{{", "}}", ":", "!r", "=", ":>10", "{x:{y}}", "{x!r:^{w}}", "{x=}", "\\N{DASH}",
    "\\", "\\\n", "\n", "\n", " ", "  ", "\t", "\f", "x", "if x:\n", "    ", "pass\n",
    "\u00e9", "\U0001F600", "\ufeff", "1", "0x", "1_0", ".5", "1e", "1j", "0o7", "0b1", "09",
    "(", ")", "[", "]", "#", "# c\n", ",", "!=", ":=", "->", "...", "lambda", "$", "?", "`",
    "\x0b", "\x00",
]


def fuzz_texts(count, seed=20231207):
    """Half of them strings of fragments, half of them stretches of stdlib files with a few
    fragments inserted, characters deleted or runs copied elsewhere."""
    import random
    rnd = random.Random(seed)
    weights = [0.2 if p in ("\x0b", "\x00") else 1.0 for p in FUZZ_PIECES]
    texts = ["".join(rnd.choices(FUZZ_PIECES, weights, k=rnd.randint(1, 16)))
             for _ in range(count // 2)]
    files = stdlib_files()
    while len(texts) < count:
        lines = tokdump.read_source(rnd.choice(files)).split("\n")
        first = rnd.randrange(len(lines))
        text = "\n".join(lines[first:first + rnd.randint(1, 30)])
        for _ in range(rnd.randint(1, 3)):
            if not text:
                break
            i = rnd.randrange(len(text))
            what = rnd.random()
            if what < 0.5:
                text = text[:i] + rnd.choices(FUZZ_PIECES, weights)[0] + text[i:]
            elif what < 0.8:
                text = text[:i] + text[i + rnd.randint(1, 5):]
            else:
                j = rnd.randrange(len(text))
                text = text[:i] + text[j:j + rnd.randint(1, 10)] + text[i:]
        texts.append(text)
    return texts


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


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tokdump", required=True)
    ap.add_argument("--cases", required=True)
    ap.add_argument("--corpus", choices=("cases", "stdlib", "fuzz"), required=True)
    ap.add_argument("--fuzz-count", type=int, default=20000)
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
        elif args.corpus == "fuzz":
            for i, src in enumerate(fuzz_texts(args.fuzz_count)):
                path = os.path.join(tmp, "fuzz%05d.py" % i)
                with open(path, "w", encoding="utf-8", newline="") as f:
                    f.write(src)
                inputs.append(("fuzz %d %r" % (i, src), path, src))
        else:
            root = sysconfig.get_paths()["stdlib"]
            for path in stdlib_files():
                inputs.append((os.path.relpath(path, root), path, tokdump.read_source(path)))
        if not inputs:
            print("no input files found")
            return 1

        ours_by_path = run_tokdump(args.tokdump, [p for _, p, _ in inputs])

    differences = []
    corrections = []
    failures = 0
    total_chars = 0
    for label, path, src in inputs:
        total_chars += len(src)
        fixed = []
        try:
            theirs = tokdump.dump(src, fixed)
        except Exception:  # CPython's tokenize failing inside itself
            skipped.append((label, "cpython-internal"))
            continue
        corrections.extend((label,) + c for c in fixed)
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
