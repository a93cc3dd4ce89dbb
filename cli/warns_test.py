#!/usr/bin/env python3
"""Differential test of the "warns" field against CPython 3.12, and of the values that
`ostrivane-cli fix` and `fix --escape-invalid` keep.

1. A table of crafted literals (each escape kind, str, bytes and f-strings, octal bounds,
   \\N{...} names, replacement fields, self-documenting fields, format specs) and 400 random
   f-string bodies from a fixed seed, one per file: every literal's "warns" must be what
   CPython reports when it compiles the literal (a SyntaxWarning about an escape, or a
   SyntaxError about one). Then `fix --escape-invalid` runs on the files: wherever CPython
   gives a value, the value after the repair is the same, and no repaired literal warns any
   more except those named "left alone". A self-documenting field is never changed;
   template-string prefixes (Python 3.14) become raw ones and tokenize as CPython 3.12 expects.
2. Every triple-quoted literal of the standard library: "warns" against CPython.

Usage: warns_test.py OSTRIVANE_CLI [STDLIB_DIR]. Exits with 77 when it cannot run.
"""
import io
import json
import random
import multiprocessing
import os
import subprocess
import sys
import sysconfig
import tempfile
import tokenize
import unicodedata
import warnings

SKIP = 77
IGNORED_DIRS = {".git", ".venv", ".mypy_cache", ".pytest_cache", "dist", "venv", "build",
                "__pycache__", "site-packages"}

BODIES = [
    r"\d", r"\n", r"\\", r"\'", r"\"", r"\a\b\f\r\t\v", "\\\n", r"\0", r"\7", r"\77", r"\377",
    r"\400", r"\777", r"\1234", r"\8", r"\9", r"\x41", r"\x4", r"\x4g", r"\xg", r"\u1234",
    r"\u12", r"\u12g4", r"\U0001F600", r"\U00110000", r"\U0001F60", r"\N{EM DASH}",
    r"\N{em dash}", r"\N{LINE FEED}", r"\N{BEL}", r"\N{NO SUCH NAME}", r"\N{}", r"\N",
    r"\N{EM DASH", r"\N{CJK UNIFIED IDEOGRAPH-4E00}", r"\N{CJK UNIFIED IDEOGRAPH-4e00}",
    r"\N{HANGUL SYLLABLE GAG}", r"\N{hangul syllable gag}", r"\N{BYTE ORDER MARK}", r"\{",
    r"\}", "\\ ", "\\\u00e9", "\u00e9\\d", r"a\\\d", r"\d+\n", r"\d\x4g", r"\400\d",
    r"\w\N{EM DASH}", r"\Q\U0001F600", "plain",
]
FSTRING_BODIES = [
    r"\{x}", r"\{x}n", r"{x}\d", r"{x:\d}", r"{x!r:\>10}", r"\N{EM DASH}{x}", r"{x}\N{NOPE}",
    r"\{x}\n", r"{x:{y}\d}", r"\{{x}}", r"{x}\\", r"a\{x}\t\q",
    # The text of a self-documenting field is printed decoded; format specs are decoded even
    # in raw f-strings.
    r'{len("\t")=}\d', r'{len(r"\d")=}', r"{ x = }\d", r"{x=!r:>{y}}\d", r"{x=:\t>4}\d",
    r"{x:\t>4}\d", r'{len("\d")=}\n', r"{x:%Y\-%m}", r"{x:%Y\-%m}\d", "{x # c\\d\n=}\\w",
    r'{len(r"\d")=}\t', r"{x=}\N{EM}", r"{x:\N{EM}}",
]
# Pieces of random f-string bodies (fixed seed): fields with and without =, format specs,
# nested literals, escapes of every kind and \N{} names, Unicode 15.0 aliases among them.
RANDOM_PIECES = [
    r"\d", r"\n", r"\t", r"\q", "a", "{x}", "{x=}", "{ x = }", r'{len("\t")=}', r'{len("\d")=}',
    r'{len(r"\d")=}', r"{x:%Y\-%m}", r"{x:\t>4}", r"{x=:\>5}", r"{y!r:\->{x}}", r"\N{EM}",
    r"\N{EM DASH}", r"\N{SUNDANESE LETTER ARCHAIC I}", r"\N{NOPE}", r"\{x}", r"\x4", r"\777",
    r"{'''\d'''}", r'{f"{x}\d"}', r"{'''\d'''=}",
]
RANDOM_BODIES = 400
PREFIXES = ["", "u", "b", "B", "f", "F", "r", "rb", "Rf"]
# Sources whose values CPython compares before and after the repair; names they use.
WHOLE = [
    ("selfdoc.py", "v = f\"{'''\\d'''=}\"\n"),
    ("selfdoc2.py", "v = f\"{len('''\\d\\n''') = }\"\n"),
    ("section1.py", 'v = f"""\\{x}"""\n'),
    ("section2.py", 'v = f"""\\{x}n"""\n'),
]
TEMPLATES = [("t", "tr"), ("T", "Tr"), ("tr", None), ("rt", None), ("TR", None), ("Rt", None)]
NAMES = {"x": 7, "y": ">3"}


def cpython_report(source):
    """(warns, value, ok) of one literal's source compiled by CPython alone."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            code = compile(source, "<literal>", "eval")
        except SyntaxError as e:
            msg = str(e.msg)
            escape_error = msg.startswith("(unicode error)") or msg.startswith("(value error)")
            return escape_error, None, False
        except UnicodeDecodeError:  # CPython 3.12 lets this out for a bad escape in a spec
            return True, None, False
    warns = any(issubclass(w.category, SyntaxWarning) and
                ("invalid escape sequence" in str(w.message) or
                 "invalid octal escape sequence" in str(w.message)) for w in caught)
    try:
        value = eval(code, dict(NAMES))
    except Exception:  # a format spec the value does not take: no value to compare
        return warns, None, True
    return warns, value, True


def triple_literals(text):
    """[(line, quote col, source, nested)] of the triple-quoted literals that the tool
    reports on its own (none inside a triple-quoted f-string). nested: the sources of the
    literals nested in it (None for a nested f-string), whose own warnings CPython reports
    with its own."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # tokenize repeats CPython's escape warnings
        tokens = list(tokenize.generate_tokens(io.StringIO(text).readline))
    lines = text.split("\n")
    out = []
    i = 0
    while i < len(tokens):
        tok = tokens[i]
        if tok.type == tokenize.STRING or tok.type == tokenize.FSTRING_START:
            s = tok.string
            prefix = s[: len(s) - len(s.lstrip("rRuUbBfF"))]
            rest = s[len(prefix):]
            triple = rest[:3] in ('"""', "'''")
            if tok.type == tokenize.STRING:
                if triple:
                    out.append((tok.start[0], tok.start[1] + len(prefix), s, []))
            elif triple:
                depth, j, nested = 1, i + 1, []
                while depth:
                    t = tokens[j]
                    if t.type == tokenize.STRING:
                        nested.append(t.string)
                    elif t.type == tokenize.FSTRING_START:
                        nested.append(None)
                    depth += t.type == tokenize.FSTRING_START
                    depth -= t.type == tokenize.FSTRING_END
                    j += 1
                end = tokens[j - 1].end
                (l1, c1), (l2, c2) = tok.start, end
                src = "\n".join(lines[l1 - 1:l2])
                src = src[c1:len(src) - len(lines[l2 - 1]) + c2]
                out.append((l1, c1 + len(prefix), src, nested))
                i = j
                continue
        i += 1
    return out


def scan_rows(cli, paths, *extra):
    rows = {}
    for k in range(0, len(paths), 500):
        run = subprocess.run([cli, "scan", "--format", "json", "--jobs", "2", *extra,
                              *paths[k:k + 500]], capture_output=True, text=True,
                             errors="surrogateescape")
        if run.returncode not in (0, 1):
            raise SystemExit(f"scan failed: {run.stderr}")
        for line in run.stdout.splitlines():
            row = json.loads(line)
            rows[(row["file"], row["line"], row["col"])] = row
    return rows


def cpython_literals(path):
    """[(line, quote col, source, CPython warns, or None when a literal is nested in it)] of
    the triple-quoted literals of one file that are not raw, or [] when the file is left out.
    Run on every core: tokenizing and compiling is most of this test's time."""
    try:
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        if "\r" in text or text.startswith("\ufeff"):
            return []
        found = triple_literals(text)
    except (UnicodeDecodeError, SyntaxError, tokenize.TokenError):
        return []
    out = []
    for line, col, source, nested in found:
        if "r" in source[:len(source) - len(source.lstrip("rRuUbBfF"))].lower():
            # Raw literals have no row. (CPython 3.12 still warns about an invalid escape in
            # the format spec of a raw f-string, rf"{x:\d}"; the tool leaves raw literals
            # alone.)
            continue
        out.append((line, col, source, own_warns(source, nested)))
    return out


def own_warns(source, nested):
    """Whether CPython warns about a literal itself, or None when a literal nested in it warns
    on its own or is an f-string (then their warnings cannot be told apart)."""
    if any(n is None or cpython_report(n)[0] for n in nested):
        return None
    return cpython_report(source)[0]


def still_warns(text):
    """Whether CPython warns about the one literal of text itself, not counting the warnings
    of literals nested in it."""
    found = triple_literals(text)
    return bool(found) and own_warns(found[0][2], found[0][3]) is True


def compare_warns(cli, files, failures, pool):
    """Compares "warns" with CPython for every literal of files; returns (literals, rows that
    warn, literals left out because a literal is nested in them)."""
    rows = scan_rows(cli, files)
    literals = warned = nested = 0
    for path, found in zip(files, pool.imap(cpython_literals, files, chunksize=8)):
        for line, col, source, theirs in found:
            row = rows.get((path, line, col))
            ours = bool(row and row["warns"])
            if theirs is None:
                nested += 1
                continue
            literals += 1
            warned += theirs
            if ours != theirs:
                failures.append(f"{path}:{line}:{col}: warns {ours}, CPython {theirs}: {source[:60]!r}")
    return literals, warned, nested


def crafted(cli, tmp, failures, pool):
    sources = {}
    n = 0
    for prefix in PREFIXES:
        bodies = BODIES + (FSTRING_BODIES if "f" in prefix.lower() else [])
        for body in bodies:
            if "b" in prefix.lower() and not body.isascii():
                pass  # kept: CPython rejects it without naming an escape
            for quote in ('"""', "'''"):
                sources[f"c{n:03d}.py"] = f"v = {prefix}{quote}{body}{quote}\n"
                n += 1
    sources.update(dict(WHOLE))
    rng = random.Random(1)
    for k in range(RANDOM_BODIES):
        body = "".join(rng.choice(RANDOM_PIECES) for _ in range(rng.randint(1, 4)))
        quote = rng.choice(['"""', "\'\'\'"])
        sources[f"r{k:03d}.py"] = f"v = {rng.choice(['f', 'F', ''])}{quote}{body}{quote}\n"
    for k, (prefix, _) in enumerate(TEMPLATES):
        sources[f"t{k}.py"] = f'v = {prefix}"""\\d"""\n'
    for name, text in sources.items():
        with open(os.path.join(tmp, name), "w", encoding="utf-8") as f:
            f.write(text)
    files = sorted(os.path.join(tmp, n) for n in sources if not n.startswith("t"))
    literals, warned, _ = compare_warns(cli, files, failures, pool)

    before = {n: cpython_report(t[4:-1]) for n, t in sources.items() if not n.startswith("t")}
    statuses = {os.path.basename(f): r["status"] for (f, _, _), r in scan_rows(cli, files).items()}
    run = subprocess.run([cli, "fix", "--escape-invalid", tmp], capture_output=True, text=True)
    left_alone = {os.path.basename(line.split(":")[0]) for line in run.stderr.splitlines() if ": left alone: " in line}
    changed = escaped = 0
    for name, text in sorted(sources.items()):
        with open(os.path.join(tmp, name), encoding="utf-8") as f:
            after_text = f.read()
        if name.startswith("t"):
            continue
        after = cpython_report(after_text[4:-1])
        old = before[name]
        if after_text != text:
            escaped += statuses.get(name) == "review"
            if old[2] and old[1] is not None and after[1] != old[1]:
                changed += 1
                failures.append(f"{name}: value {old[1]!r} became {after[1]!r}: {text!r} -> {after_text!r}")
            if old[2] != after[2] and statuses.get(name) == "review":
                failures.append(f"{name}: compiles {old[2]} before, {after[2]} after the repair")
        if after_text != text and old[2] and name not in left_alone and \
                still_warns(after_text):
            failures.append(f"{name}: still warns after the repair: {after_text!r}")
    for name in ("selfdoc.py", "selfdoc2.py"):
        if statuses.get(name) != "review" or open(os.path.join(tmp, name)).read() != sources[name]:
            failures.append(f"{name}: a self-documenting field was not left alone")
    for name in ("section1.py", "section2.py"):
        if statuses.get(name) != "fixable":
            failures.append(f"{name}: {statuses.get(name)}, expected fixable")
    for k, (prefix, repaired) in enumerate(TEMPLATES):
        with open(os.path.join(tmp, f"t{k}.py"), encoding="utf-8") as f:
            got = f.read()
        want = f'v = {repaired or prefix}"""\\d"""\n'
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            tokens = [(t.type, t.string) for t in tokenize.generate_tokens(io.StringIO(got).readline)]
        if got != want or tokens[2] != (tokenize.NAME, repaired or prefix) or \
                tokens[3] != (tokenize.STRING, '"""\\d"""'):
            failures.append(f"template prefix {prefix}: got {got!r}, expected {want!r}")
    return literals, warned, escaped, changed


def name_candidates():
    """Every character name of CPython's Unicode database, every alias and named sequence of
    Unicode's data files (when the unicode-data package is there), some names in other cases,
    and names that Unicode 15.1 added, which CPython 3.12 (Unicode 15.0) does not know."""
    names = set()
    for code in range(0x110000):
        name = unicodedata.name(chr(code), None)
        if name:
            names.add(name)
    for path in ("/usr/share/unicode/NameAliases.txt", "/usr/share/unicode/NamedSequences.txt"):
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                for line in f:
                    for field in line.split("#", 1)[0].split(";"):
                        field = field.strip()
                        if field and not field[0].isdigit():
                            names.add(field)
    rng = random.Random(1)
    sample = rng.sample(sorted(names), 3000)
    names.update(n.lower() for n in sample[:1500])
    names.update(n.title() for n in sample[1500:])
    names.update(["CJK UNIFIED IDEOGRAPH-2EBF0", "CJK UNIFIED IDEOGRAPH-2EE5D",
                  "IDEOGRAPHIC DESCRIPTION CHARACTER SUBTRACTION",
                  "IDEOGRAPHIC DESCRIPTION CHARACTER SURROUND FROM RIGHT",
                  "IDEOGRAPHIC DESCRIPTION CHARACTER HORIZONTAL REFLECTION", "NO SUCH NAME", "EM"])
    return sorted(n for n in names if "}" not in n)


def compare_names(cli, tmp, failures):
    """"warns" of \\N{NAME} for every candidate name against CPython; returns how many."""
    names = name_candidates()
    path = os.path.join(tmp, "names.py")
    with open(path, "w", encoding="utf-8") as f:
        for name in names:
            f.write('"""\\N{%s}"""\n' % name)
    rows = scan_rows(cli, [path])
    for line, name in enumerate(names, 1):
        try:
            eval('"\\N{%s}"' % name)
            theirs = False
        except SyntaxError:
            theirs = True
        ours = rows[(path, line, 0)]["warns"]
        if ours != theirs:
            failures.append(f"\\N{{{name}}}: warns {ours}, CPython {theirs}")
    return len(names)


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
    with tempfile.TemporaryDirectory(prefix="ostrivane-warns-") as tmp:
        literals, warned, escaped, changed = crafted(cli, tmp, failures, pool)
        names = compare_names(cli, tmp, failures)
    print(f"crafted: {literals} literals, {warned} warn in CPython, {escaped} escaped, "
          f"{changed} values changed")
    print(f"\\N{{...}}: {names} names compared with CPython")
    files = []
    for root, dirs, names in os.walk(stdlib):
        dirs[:] = sorted(d for d in dirs if d not in IGNORED_DIRS)
        files += [os.path.join(root, n) for n in sorted(names) if n.endswith(".py")]
    literals, warned, nested = compare_warns(cli, files, failures, pool)
    pool.close()
    pool.join()
    print(f"standard library: {len(files)} files, {literals} triple-quoted literals compared, "
          f"{warned} warn in CPython, {nested} left out (literals nested in them)")
    for failure in failures[:30]:
        print("FAIL", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
