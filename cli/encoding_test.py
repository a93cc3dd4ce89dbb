#!/usr/bin/env python3
"""Files with coding declarations (PEP 263) against CPython 3.12: ostrivane-cli reads a file as
Python does, so its rows stand where CPython's tokenize finds the literals, a file Python refuses
for its encoding is a read-error, and `fix` keeps every value: it repairs files in single-byte
encodings that keep ASCII, and leaves the others' bytes exactly as they were.

Usage: encoding_test.py OSTRIVANE_CLI. Exits with 77 when it cannot run.
"""
import io
import json
import os
import subprocess
import sys
import tempfile
import tokenize
import warnings

SKIP = 77
# Encodings in which an inserted byte could join another character: never rewritten.
KEPT_AS_THEY_ARE = {"shift_jis", "cp932", "gbk", "big5", "euc-jp", "utf-7", "koi8-r",
                    "mac-roman"}

ENCODINGS = ["latin-1", "ISO_8859-15", "cp1252", "cp1251", "windows-1250", "ascii", "utf-8",
             "utf8", "shift_jis", "cp932", "gbk", "big5", "euc-jp", "utf-7", "koi8-r",
             "mac-roman", "cp1258", "iso8859_7", "foo", "rot13", "hex"]
# Where the declaration stands: (text before it, its form).
PLACES = [("", "# -*- coding: {} -*-\n"),
          ("#!/usr/bin/env python3\n", "# vim: set fileencoding={} :\n"),
          ("x0 = 1\n", "# coding={}\n"),  # after code: not a declaration
          ("\ufeff", "# coding: {}\n")]   # after a byte-order mark
BODIES = ['a = """\\d"""\n',
          'b = "\u00e9"; c = """\u00e9\\w"""\n',
          'd = "\u30bd\u8868"; e = """\\s\u30bd"""\n',
          'f = """\\d\\n"""\ng = """\\x"""\n',
          'h = "\u0435"; i = u"""\\d\u0435"""\n',
          'j = "\u03b1\\q"; k = """\u03b1\\q"""\n']


def python_reads(data):
    """None when CPython 3.12 compiles the bytes, else its error text."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            compile(data, "<test>", "exec")
        return None
    except SyntaxError as e:
        return str(e.msg)


def values(data):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        namespace = {}
        exec(compile(data, "<test>", "exec"), namespace)
    return {k: v for k, v in namespace.items() if k != "__builtins__"}


def literals(data):
    """(line, col) of the opening quotes of each triple-quoted, non-raw literal with a
    backslash, as tokenize finds them in the decoded text."""
    found = []
    for tok in tokenize.tokenize(io.BytesIO(data).readline):
        if tok.type != tokenize.STRING:
            continue
        text = tok.string
        prefix = text[:len(text) - len(text.lstrip("rRbBuUfF"))]
        body = text[len(prefix):]
        if "r" in prefix.lower() or not (body.startswith('"""') or body.startswith("'''")):
            continue
        if "\\" in body:
            found.append((tok.start[0], tok.start[1] + len(prefix)))  # at the opening quote
    return found


def run(cli, *args):
    return subprocess.run([cli, *args], capture_output=True)


def main():
    if len(sys.argv) != 2:
        print("usage: encoding_test.py OSTRIVANE_CLI", file=sys.stderr)
        return 2
    if sys.version_info[:2] != (3, 12):
        print("skipped: needs CPython 3.12")
        return SKIP
    cli = sys.argv[1]
    failures = []
    files = refused = repaired = kept = 0
    cases = []  # (description, file name, bytes, whether fix must leave the bytes alone)
    with tempfile.TemporaryDirectory() as tmp:
        for encoding in ENCODINGS:
            for place_index, (before, form) in enumerate(PLACES):
                for body_index, body in enumerate(BODIES):
                    text = before + form.format(encoding) + body
                    # After code or a byte-order mark the text is UTF-8 whatever it says.
                    codec = encoding if place_index in (0, 1) else "utf-8"
                    try:
                        data = text.encode("ascii" if codec in ("foo", "rot13", "hex") else codec)
                    except (UnicodeEncodeError, LookupError):
                        continue
                    name = "m%s_%d_%d.py" % (encoding.replace("-", "_"), place_index, body_index)
                    cases.append(("%s, place %d, body %d" % (encoding, place_index, body_index),
                                  name, data, codec in KEPT_AS_THEY_ARE))
        # The literal here is not a literal: +ACc- is a quote in UTF-7.
        cases.append(("utf-7 quotes", "utf7.py",
                      b'# coding: utf-7\ns = +ACc- """\\d""" +ACc-\n', True))
        for case, name, data, left_alone in cases:
            path = os.path.join(tmp, name)
            with open(path, "wb") as f:
                f.write(data)
            files += 1
            scan = run(cli, "scan", "--format", "json", path)
            rows = [json.loads(line) for line in scan.stdout.decode().splitlines()]
            error = python_reads(data)
            unreadable = [r for r in rows if r["status"] == "read-error"]
            if error is not None and "unicodeescape" not in error and (
                    "encoding" in error or "codec" in error or "decode" in error):
                refused += 1
                if not unreadable:
                    failures.append("%s: Python refuses it (%s), the scan gives %s"
                                    % (case, error, rows))
                continue
            if unreadable:
                failures.append("%s: Python reads it, the scan gives %s" % (case, rows))
                continue
            expected = literals(data)
            got = [(r["line"], r["col"]) for r in rows if not r.get("lexical_failure")]
            if got != expected:
                failures.append("%s: rows at %s, CPython's literals at %s"
                                % (case, got, expected))
            if error is not None:
                continue
            before_values = values(data)
            fix = run(cli, "fix", "--escape-invalid", "--no-backup", path)
            with open(path, "rb") as f:
                after = f.read()
            if after != data and left_alone:
                failures.append("%s: a file in this encoding must be left as it is: %r"
                                % (case, after))
            elif after != data:
                repaired += 1
                if python_reads(after) is not None or values(after) != before_values:
                    failures.append("%s: fix changed a value: %r -> %r"
                                    % (case, data, after))
            else:
                kept += 1
            if after == data and any(r["status"] == "fixable" for r in rows):
                failures.append("%s: a fixable row, but fix wrote nothing: %s"
                                % (case, fix.stderr.decode()))
    print("%d files: %d refused by Python and reported as read-error, %d repaired with every "
          "value kept, %d left byte for byte" % (files, refused, repaired, kept))
    for failure in failures[:40]:
        print("FAIL " + failure)
    print("encoding_test: %d files, %d failures" % (files, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
