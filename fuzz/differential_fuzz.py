#!/usr/bin/env python3
"""Differential fuzz: our tokenizer (tools/tokdump) against CPython 3.12's tokenize.

Random Python-like texts (strings of every prefix, f-strings with fields, specs and nesting,
brackets, indentation, backslashes, comments, non-ASCII, bad bytes), mutations of the seed
corpus and of the reference cases, and stretches of standard-library files with fragments
inserted, characters deleted or runs copied elsewhere are written as files and tokenized by
both sides.
Any difference in the token stream, or in the class, message or mapped location of a
failure, is a failure; each kind of difference is shrunk to the smallest text that still
shows it (delta debugging) and printed.

    differential_fuzz.py --tokdump PATH [--texts N] [--seed N|random] [--minutes M]

The default (a fixed seed, 20,000 texts) is the quick check that ctest runs; for a long run
give a random seed and a time, e.g. --seed random --minutes 30. Exit status: 0 when both
sides agree on every text, 1 when any difference was found, 77 when this is not CPython 3.12.
Deliberate deviations are the ones tools/tokdiff.py lists; its comparison is reused as is.
"""

import argparse
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
import tokdiff  # noqa: E402
import tokdump  # noqa: E402

# ---------------------------------------------------------------- generation

NAMES = ["x", "y", "_", "value", "\u00e9t\u00e9", "\u5b57", "print", "if", "lambda", "f", "r",
         "rb", "ur", "\ufeff", "\u00a0", "\U0001F600"]
NUMBERS = ["0", "1", "09", "1_000", "0x1F", "0o17", "0b101", "1.5", ".5", "1e-3", "1j", "1.",
           "1if", "0x1for", "1abc", "1_", "0x", "0b2", "1e", "1__0"]
OPS = ["+", "-", "*", "**", "/", "//", "%", "@", "<<", ">>", "&", "|", "^", "~", "<", ">",
       "<=", ">=", "==", "!=", "->", ":=", ".", "...", ",", ";", "=", "+=", "!", "$", "?", "`",
       "<>"]
STRING_PREFIXES = ["", "", "", "r", "u", "b", "R", "U", "B", "br", "rb", "Rb", "bR", "ur", "bu"]
FSTRING_PREFIXES = ["f", "F", "rf", "fr", "Rf", "fR", "RF"]
ESCAPES = ["\\d", "\\n", "\\\\", "\\'", '\\"', "\\N{DASH}", "\\N{EM DASH}", "\\x41", "\\u00e9",
           "\\U0001F600", "\\w", "\\{", "\\}", "\\N", "\\N{", "\\0", "\\7", "\\\n", "\\"]
BODY_BITS = ["a", "abc", " ", "\t", "\u00e9", "\U0001F600", "\u200b", "#", "'", '"', "(", ")",
             "{", "}", "\n", "\x0c", "\x0b", "\x00"]
SPEC_BITS = [">10", "^", ".2f", "%H:%M", "#x", "=", "!", ":", "a", "\\d", "'", "{{", "}}"]


class Gen:
    """Builds random Python-like texts; most are valid or nearly so, some are broken."""

    def __init__(self, rnd):
        self.r = rnd

    def pick(self, seq):
        return self.r.choice(seq)

    def chance(self, p):
        return self.r.random() < p

    def body(self, quote, triple, raw, fstring, depth):
        out = []
        for _ in range(self.r.randint(0, 6)):
            k = self.r.random()
            if k < 0.35:
                bit = self.pick(BODY_BITS)
                if bit == "\n" and not triple and not self.chance(0.1):
                    bit = "\\\n"
                if bit in ("\x0b", "\x00") and not self.chance(0.1):
                    bit = "z"
                out.append(bit)
            elif k < 0.6:
                out.append(self.pick(ESCAPES))
            elif fstring and k < 0.85:
                out.append(self.field(quote, triple, depth))
            elif fstring:
                out.append(self.pick(["{{", "}}", "{{x}}"]))
            else:
                out.append(self.pick(["'", '"', "''", '""']))
        text = "".join(out)
        if not self.chance(0.05):
            # Keep the body from closing the literal early most of the time.
            q = quote if not triple else quote * 3
            text = text.replace(q, "")
        return text

    def string(self, depth=0):
        fstring = self.chance(0.4) and depth < 4
        prefix = self.pick(FSTRING_PREFIXES if fstring else STRING_PREFIXES)
        quote = self.pick(["'", '"'])
        triple = self.chance(0.4)
        raw = "r" in prefix.lower()
        body = self.body(quote, triple, raw, fstring, depth + 1)
        q = quote * 3 if triple else quote
        close = q if not self.chance(0.03) else ""
        return prefix + q + body + close

    def field(self, quote, triple, depth):
        inner = self.expr(depth + 1, in_fstring=True)
        if self.chance(0.2):
            inner += self.pick(["=", " = ", "="])
        if self.chance(0.2):
            inner += "!" + self.pick(["r", "s", "a", "x"])
        if self.chance(0.3):
            spec = "".join(self.pick(SPEC_BITS) for _ in range(self.r.randint(0, 3)))
            if self.chance(0.3) and depth < 4:
                spec += "{" + self.expr(depth + 2, in_fstring=True) + "}"
            inner += ":" + spec
        if self.chance(0.1):
            inner += "  # c" + ("\n" if self.chance(0.8) else "")
        if self.chance(0.1):
            inner = "\n" + inner + "\n"
        return "{" + inner + ("}" if not self.chance(0.03) else "")

    def atom(self, depth, in_fstring=False):
        k = self.r.random()
        if k < 0.3:
            return self.pick(NAMES)
        if k < 0.45:
            return self.pick(NUMBERS)
        if k < 0.8 and depth < 6:
            return self.string(depth)
        if depth < 6:
            open_, close = self.pick([("(", ")"), ("[", "]"), ("{", "}")])
            items = [self.expr(depth + 1, in_fstring) for _ in range(self.r.randint(0, 3))]
            sep = self.pick([", ", ",\n", ",\n    ", ", \\\n"])
            if self.chance(0.03):
                close = self.pick([")", "]", "}", ""])
            return open_ + sep.join(items) + close
        return "x"

    def expr(self, depth=0, in_fstring=False):
        parts = [self.atom(depth, in_fstring)]
        for _ in range(self.r.randint(0, 2)):
            parts.append(self.pick(OPS))
            parts.append(self.atom(depth + 1, in_fstring))
        if self.chance(0.05):
            parts.insert(0, "lambda x:")
        return self.pick([" ", "", "  "]).join(parts)

    def program(self):
        lines = []
        indent = [""]
        for _ in range(self.r.randint(1, 8)):
            k = self.r.random()
            pad = indent[-1]
            if k < 0.15 and len(indent) < 6:
                lines.append(pad + self.pick(["if x:", "def f(a, b=1):", "class C:", "while 1:"]))
                step = self.pick(["    ", "  ", "\t", " \t", "\x0c  ", "        "])
                indent.append(pad + step)
                lines.append(indent[-1] + self.expr())
            elif k < 0.25 and len(indent) > 1:
                indent.pop()
                if self.chance(0.1):
                    lines.append(indent[-1] + " " + self.expr())  # a dedent that matches nothing
                else:
                    lines.append(indent[-1] + self.expr())
            elif k < 0.35:
                lines.append(pad + self.pick(["# comment", "#", "# \u00e9 '''", ""]))
            elif k < 0.4:
                lines.append(pad + "x = 1 + \\")
                lines.append(self.pick(["", "  ", pad]) + "2")
            else:
                lines.append(pad + self.pick(["", "x = ", "y += ", "return "]) + self.expr())
        text = "\n".join(lines)
        if not self.chance(0.15):
            text += "\n"
        return text


# ---------------------------------------------------------------- mutation

MUTATION_PIECES = ["'", '"', "'''", '"""', "f'", 'f"', "{", "}", "{{", "}}", "(", ")", "[", "]",
                   "\\", "\\\n", "\n", " ", "    ", "\t", "\x0c", "#", ":", "!r", "=", "\u00e9",
                   "\U0001F600", "\ufeff", "\x00", "\x0b", "\r", "\r\n", "N{", "rb", "x", "1"]


def mutate(rnd, text):
    for _ in range(rnd.randint(1, 4)):
        n = len(text)
        k = rnd.random()
        i = rnd.randint(0, n)
        if k < 0.3:
            text = text[:i] + rnd.choice(MUTATION_PIECES) + text[i:]
        elif k < 0.5 and n:
            j = min(n, i + rnd.randint(1, 8))
            text = text[:i] + text[j:]
        elif k < 0.65 and n:
            j = min(n, i + rnd.randint(1, 20))
            text = text[:j] + text[i:j] + text[j:]
        elif k < 0.75 and n:
            text = text[:i]
        elif k < 0.9 and n:
            lines = text.split("\n")
            a, b = rnd.randrange(len(lines)), rnd.randrange(len(lines))
            lines[a], lines[b] = lines[b], lines[a]
            text = "\n".join(lines)
        elif n:
            j = rnd.randrange(n)
            text = text[:j] + chr(rnd.choice([0x20, 0x7B, 0x7D, 0x27, 0x22, 0x5C, 0xE9,
                                               0x1F600, 0x0A])) + text[j + 1:]
    return text


# Fragments put into stretches of standard-library files: quotes and prefixes, braces, specs,
# escapes, line breaks, indentation, numbers, brackets, odd characters.
STRETCH_PIECES = [
    'f"', "f'", 'f"""', "f'''", 'rf"', "Fr'", '"', "'", '"""', "'''", 'b"', 'u"', 'r"', "ur'",
    "{", "}", "{{", "}}", ":", "!r", "=", ":>10", "{x:{y}}", "{x!r:^{w}}", "{x=}", "\\N{DASH}",
    "\\", "\\\n", "\n", "\n", " ", "  ", "\t", "\f", "x", "if x:\n", "    ", "pass\n",
    "\u00e9", "\U0001F600", "\ufeff", "1", "0x", "1_0", ".5", "1e", "1j", "0o7", "0b1", "09",
    "(", ")", "[", "]", "#", "# c\n", ",", "!=", ":=", "->", "...", "lambda", "$", "?", "`",
    "\x0b", "\x00",
]
STRETCH_WEIGHTS = [0.2 if p in ("\x0b", "\x00") else 1.0 for p in STRETCH_PIECES]


def stdlib_stretch(rnd, files):
    """Up to 30 lines of a standard-library file with a few fragments inserted, characters
    deleted or runs copied elsewhere."""
    lines = tokdump.read_source(rnd.choice(files)).split("\n")
    first = rnd.randrange(len(lines))
    text = "\n".join(lines[first:first + rnd.randint(1, 30)])
    for _ in range(rnd.randint(1, 3)):
        if not text:
            break
        i = rnd.randrange(len(text))
        what = rnd.random()
        if what < 0.5:
            text = text[:i] + rnd.choices(STRETCH_PIECES, STRETCH_WEIGHTS)[0] + text[i:]
        elif what < 0.8:
            text = text[:i] + text[i + rnd.randint(1, 5):]
        else:
            j = rnd.randrange(len(text))
            text = text[:i] + text[j:j + rnd.randint(1, 10)] + text[i:]
    return text


def seed_texts():
    """The fuzz seed corpus and the reference cases, as texts without carriage returns."""
    texts = []
    corpus = os.path.join(HERE, "corpus")
    for name in sorted(os.listdir(corpus)):
        with open(os.path.join(corpus, name), "rb") as f:
            texts.append(f.read().decode("utf-8", errors="replace"))
    cases = os.path.join(ROOT, "tools", "data", "tokenizer312_cases.jsonl")
    if os.path.exists(cases):
        with open(cases, encoding="utf-8") as f:
            texts.extend(json.loads(line)["src"] for line in f if line.strip())
    return [t.replace("\r\n", "\n").replace("\r", "\n") for t in texts if len(t) < 5000]


# ---------------------------------------------------------------- comparison

def encode(text, rnd=None):
    """The bytes of a text file, now and then with a byte sequence that is not UTF-8."""
    data = text.encode("utf-8", errors="surrogatepass")
    if rnd is not None and data and rnd.random() < 0.03:
        i = rnd.randrange(len(data))
        data = data[:i] + rnd.choice([b"\xff", b"\xc3", b"\xe2\x82", b"\xed\xa0\x80"]) + data[i:]
    return data


def cpython_view(data):
    """The text CPython is given: the bytes read as tokdump.read_source reads a file."""
    text = data.decode("utf-8", errors="replace")
    return text.replace("\r\n", "\n").replace("\r", "\n")


def compare(src, ours, theirs):
    """None when both sides agree, else (signature, detail): the signature names the kind of
    difference without its numbers, so a shrunk text must show the same kind."""
    t_fail, o_fail = tokdiff.parse_failure(theirs), tokdiff.parse_failure(ours)
    if t_fail or o_fail:
        why = tokdiff.compare_failures(src, o_fail, t_fail)
        if why is None:
            return None
        o = "%s %s" % o_fail[:2] if o_fail else "tokens"
        t = "%s %s" % t_fail[:2] if t_fail else "tokens"
        sig = re.sub(r"\d+", "N", "%s | ours %s | CPython %s" % (why.split(" ")[0], o, t))
        return sig, "ours:    %s\n  CPython: %s" % (ours.strip()[:400], theirs.strip()[:400])
    if ours == theirs:
        return None
    i, x, y = tokdiff.first_difference(ours, theirs)
    sig = "token | ours %s | CPython %s" % (x.split(" ")[0], y.split(" ")[0])
    return sig, "token %d:\n  ours:    %s\n  CPython: %s" % (i + 1, x, y)


class Runner:
    def __init__(self, exe, tmp):
        self.exe = exe
        self.tmp = tmp
        self.calls = 0
        self.cpython_broken = []  # (text, error): texts CPython itself cannot tokenize

    def ours(self, blobs):
        """tokdump's dump of each byte string."""
        self.calls += 1
        paths = []
        for i, data in enumerate(blobs):
            path = os.path.join(self.tmp, "t%05d.py" % i)
            with open(path, "wb") as f:
                f.write(data)
            paths.append(path)
        dumps = tokdiff.run_tokdump(self.exe, paths)
        return [dumps.get(p, "<tokdump printed nothing>") for p in paths]

    def differences(self, blobs):
        out = []
        for data, ours in zip(blobs, self.ours(blobs)):
            src = cpython_view(data)
            try:
                theirs = tokdump.dump(src, [])
            except Exception as e:  # CPython's tokenize failing inside itself
                theirs = "SystemError %s 0,0\n" % tokdump.escape("%s: %s" % (type(e).__name__, e))
            if theirs.startswith("SystemError "):
                # An internal failure of CPython's (other than the ones tokdump.dump maps back
                # to the error meant): there is nothing to compare with.
                self.cpython_broken.append((src, theirs.strip()))
                out.append(None)
                continue
            out.append(compare(src, ours, theirs))
        return out


def shrink(runner, data, signature):
    """The smallest text found (delta debugging over lines, then characters) whose
    difference has the same signature."""
    def first_failing(candidates):
        blobs = [encode("".join(c)) if isinstance(c, list) else c for c in candidates]
        for i, d in enumerate(runner.differences(blobs)):
            if d is not None and d[0] == signature:
                return i
        return None

    def ddmin(items):
        n = 2
        while len(items) >= 2:
            size = -(-len(items) // n)
            subsets = [items[i:i + size] for i in range(0, len(items), size)]
            complements = [items[:i] + items[i + size:] for i in range(0, len(items), size)]
            candidates = subsets + complements
            hit = first_failing(candidates)
            if hit is not None:
                if hit < len(subsets):
                    items, n = subsets[hit], 2
                else:
                    items, n = complements[hit - len(subsets)], max(n - 1, 2)
                continue
            if n >= len(items):
                break
            n = min(len(items), 2 * n)
        return items

    text = cpython_view(data)
    lines = ddmin(text.splitlines(keepends=True))
    chars = ddmin(list("".join(lines)))
    return "".join(chars)


# ---------------------------------------------------------------- main

def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--tokdump", required=True, help="the tokdump program")
    ap.add_argument("--texts", type=int, default=20000, help="texts to try (default 20000)")
    ap.add_argument("--seed", default="1", help="random seed, or 'random'")
    ap.add_argument("--minutes", type=float, default=0,
                    help="run for this long instead of a number of texts")
    ap.add_argument("--batch", type=int, default=1000, help="texts per tokdump run")
    ap.add_argument("--shrink", type=int, default=5, help="kinds of difference to shrink")
    args = ap.parse_args()

    if sys.version_info[:2] != (3, 12):
        print("SKIPPED: this is Python %s, not CPython 3.12" % sys.version.split()[0])
        return 77
    if sys.version_info[:3] != tokdiff.REFERENCE_VERSION:
        print("note: the reference is CPython 3.12.1; this is %s" % sys.version.split()[0])
    seed = random.randrange(1 << 32) if args.seed == "random" else int(args.seed)
    rnd = random.Random(seed)
    gen = Gen(rnd)
    pool = seed_texts()
    files = tokdiff.stdlib_files()
    deadline = time.time() + args.minutes * 60 if args.minutes else None
    found = {}  # signature -> (data, detail)
    tried = 0
    start = time.time()
    with tempfile.TemporaryDirectory() as tmp:
        runner = Runner(args.tokdump, tmp)
        # The seeds themselves first: texts that once showed a difference stay in the corpus.
        for i in range(0, len(pool), args.batch):
            blobs = [encode(t) for t in pool[i:i + args.batch]]
            for data, diff in zip(blobs, runner.differences(blobs)):
                if diff is not None and diff[0] not in found:
                    found[diff[0]] = (data, diff[1])
        tried += len(pool)
        while (deadline is None and tried < args.texts) or (deadline and time.time() < deadline):
            count = args.batch if deadline else min(args.batch, args.texts - tried)
            texts = []
            for _ in range(count):
                k = rnd.random()
                if k < 0.4:
                    texts.append(gen.program())
                elif k < 0.5:
                    texts.append(gen.expr() + "\n")
                elif k < 0.75 or not files:
                    texts.append(mutate(rnd, rnd.choice(pool)))
                else:
                    texts.append(stdlib_stretch(rnd, files))
            blobs = [encode(t, rnd) for t in texts]
            for data, diff in zip(blobs, runner.differences(blobs)):
                if diff is not None and diff[0] not in found:
                    found[diff[0]] = (data, diff[1])
            # Texts that both sides accept feed later mutations.
            pool.extend(t for t in rnd.sample(texts, min(20, len(texts))) if len(t) < 2000)
            if len(pool) > 5000:
                del pool[:1000]
            tried += count
        elapsed = time.time() - start
        print("seed %d: %d texts compared in %.1f s, %d kind(s) of difference" % (
            seed, tried, elapsed, len(found)))
        if runner.cpython_broken:
            src, error = runner.cpython_broken[0]
            print("not compared: %d text(s) on which CPython's tokenize fails internally, "
                  "e.g. %s on %r" % (len(runner.cpython_broken), error, src[:200]))
        for n, (sig, (data, detail)) in enumerate(sorted(found.items())):
            print("\nDIFFERENCE %s" % sig)
            if n < args.shrink:
                small = shrink(runner, data, sig)
                diff = runner.differences([encode(small)])[0]
                print("  smallest text: %r" % small)
                if diff is not None:
                    print("  " + diff[1])
            else:
                print("  text: %r\n  %s" % (cpython_view(data)[:400], detail))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
