#!/usr/bin/env python3
"""Hostile file names through ostrivane-cli: text rows, JSON Lines and fix --diff.

Text rows must show each name in its quoted form and never pass a control or bidi character
to the terminal; JSON must give back every name's exact bytes (os.fsencode of the parsed
string); the diff, applied with GNU patch, must touch exactly the files it names.

Usage: hostile_names_test.py OSTRIVANE_CLI. Exits 77 (skipped) when patch is missing.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

FIXABLE = b"x = 1\ns = '''\\d'''\n"
FIXED = b"x = 1\ns = r'''\\d'''\n"
ADD_R = "Only invalid/unrecognized escapes found; r prefix can be added."

# (name as bytes, the name as a text row must show it)
NAMES = [
    (b"plain.py", "plain.py"),
    ("\u00e9t\u00e9 \u4e2d.py".encode(), "\u00e9t\u00e9 \u4e2d.py"),
    (b"a.py:1:4: fixable: ok\nevil.py", '"a.py:1:4: fixable: ok\\nevil.py"'),
    (b"\x1b]0;title\x07.py", '"\\033]0;title\\a.py"'),
    (b"\x1b[2J.py", '"\\033[2J.py"'),
    (b"cr\r.py", '"cr\\r.py"'),
    (b"csi\xc2\x9b.py", '"csi\\302\\233.py"'),
    (b"bidi\xe2\x80\xae.py", '"bidi\\342\\200\\256.py"'),
    (b"bad\xff.py", '"bad\\377.py"'),
    (b"bad\xfe.py", '"bad\\376.py"'),
    (b"back\\slash.py", '"back\\\\slash.py"'),
    (b'quote".py', '"quote\\".py"'),
    (b"tab\t.py", '"tab\\t.py"'),
    # A name that holds a whole diff of another file, as a forged hunk.
    (b"z\n--- innocent.py\n+++ innocent.py\n@@ -1 +1 @@\n-x = 1\n+x = 2\n#.py",
     '"z\\n--- innocent.py\\n+++ innocent.py\\n@@ -1 +1 @@\\n-x = 1\\n+x = 2\\n#.py"'),
]

UNSAFE_IN_OUTPUT = ["\x1b", "\r", "\x07", "\u009b", "\u202e"]


def run(cli, *args, cwd):
    return subprocess.run([cli, *args], cwd=cwd, capture_output=True)


def make_tree(root):
    os.makedirs(root)
    for name, _ in NAMES:
        with open(os.path.join(os.fsencode(root), name), "wb") as f:
            f.write(FIXABLE)
    with open(os.path.join(root, "innocent.py"), "wb") as f:
        f.write(b"x = 1\n")


def snapshot(root):
    return {name: open(os.path.join(os.fsencode(root), name), "rb").read()
            for name in os.listdir(os.fsencode(root))}


def check_text(cli, root, failures):
    result = run(cli, "scan", ".", cwd=root)
    text = result.stdout.decode("utf-8")
    for bad in UNSAFE_IN_OUTPUT:
        if bad in text:
            failures.append(f"text rows hold {bad!r}")
    expected = sorted(f"{shown}:2:5: fixable: {ADD_R}" for _, shown in NAMES)
    rows = sorted(text.splitlines())
    if rows != expected:
        failures.append("text rows differ:\n" + "\n".join(rows) + "\nexpected:\n" +
                        "\n".join(expected))


def check_json(cli, root, failures):
    result = run(cli, "scan", "--format", "json", root, cwd=root)
    rows = [json.loads(line) for line in result.stdout.decode("utf-8").splitlines()]
    files = sorted(os.fsencode(row["file"]) for row in rows)
    rels = sorted(os.fsencode(row["rel"]) for row in rows)
    names = sorted(name for name, _ in NAMES)
    if rels != names:
        failures.append(f"JSON rel names differ: {rels} != {names}")
    if files != sorted(os.path.join(os.fsencode(root), name) for name in names):
        failures.append(f"JSON file names differ: {files}")


def check_diff(cli, root, work, failures):
    result = run(cli, "fix", "--diff", ".", cwd=root)
    if result.returncode != 1:
        failures.append(f"fix --diff exited {result.returncode}: {result.stderr!r}")
    diff = result.stdout
    for bad in UNSAFE_IN_OUTPUT:
        if bad.encode() in diff:
            failures.append(f"diff holds {bad!r}")
    copy = os.path.join(work, "patched")
    shutil.copytree(root, copy)
    before = snapshot(copy)
    applied = subprocess.run(["patch", "-p1", "--batch", "--no-backup-if-mismatch"],
                             cwd=copy, input=diff, capture_output=True)
    if applied.returncode != 0:
        failures.append(f"patch failed: {applied.stdout!r} {applied.stderr!r}")
    after = snapshot(copy)
    expected = dict(before)
    for name, _ in NAMES:
        expected[name] = FIXED
    for name in sorted(set(before) | set(after)):
        if after.get(name) != expected.get(name):
            failures.append(f"after patch, {name!r} holds {after.get(name)!r}")


def check_fix_messages(cli, work, failures):
    """A failure of fix names the file in its quoted form on standard error."""
    root = os.path.join(work, "failing")
    os.makedirs(root)
    name = b"\x1b[2J\r\xe2\x80\xae\xff.py"
    with open(os.path.join(os.fsencode(root), name), "wb") as f:
        f.write(FIXABLE + b"# not UTF-8: \xff\n")
    result = run(cli, "fix", ".", cwd=root)
    expected = ('ostrivane-cli: cannot fix "./\\033[2J\\r\\342\\200\\256\\377.py": '
                "not valid UTF-8 (left unchanged so that no bytes are lost)\n"
                "Fixed 0 string(s).\n1 file(s) failed.\n")
    if result.returncode != 1 or result.stderr.decode() != expected:
        failures.append(f"fix message: {result.stderr!r}, expected {expected!r}")


def main():
    cli = os.path.abspath(sys.argv[1])
    if shutil.which("patch") is None:
        print("skipped: GNU patch is not installed")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as work:
        root = os.path.join(work, "tree")
        make_tree(root)
        check_text(cli, root, failures)
        check_json(cli, root, failures)
        check_diff(cli, root, work, failures)
        check_fix_messages(cli, work, failures)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
