#!/usr/bin/env python3
"""Print the token stream CPython 3.12's tokenize gives for Python files, in tokdump's form.

For each FILE: a line '== FILE', then one line per token,
    KIND 'text' line,col end_line,end_col
or a single failure line with CPython's location exactly as it gives it,
    CLASS 'message' line,offset
Files are read as the program reads them: UTF-8 with replacement, newlines translated to LF.
Texts are escaped the same way in both programs: printable ASCII as is, \\\\, \\', \\n, and
\\xNN, \\uNNNN or \\UNNNNNNNN for every other character.
"""

import io
import sys
import token
import tokenize
import warnings


def escape(text):
    out = ["'"]
    for ch in text:
        cp = ord(ch)
        if ch in "\\'":
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif 0x20 <= cp < 0x7F:
            out.append(ch)
        elif cp < 0x100:
            out.append("\\x%02x" % cp)
        elif cp < 0x10000:
            out.append("\\u%04x" % cp)
        else:
            out.append("\\U%08x" % cp)
    out.append("'")
    return "".join(out)


def read_source(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


# Token kinds whose end CPython 3.12.0 and 3.12.1 compute wrongly when they span lines and
# their first line holds non-ASCII text (python/cpython#112943, fixed in 3.12.2).
_MULTILINE_END_BUG_KINDS = (token.STRING, token.FSTRING_MIDDLE)


def true_end(tok):
    """The end of a token computed from its start and text."""
    text = tok.string
    newlines = text.count("\n")
    if newlines == 0:
        return tok.end
    return (tok.start[0] + newlines, len(text) - text.rfind("\n") - 1)


def end_312_1(src_lines, tok, end):
    """The end CPython 3.12.1 reports for a multi-line token that truly ends at `end`: it
    decodes the end's byte offset within the last line as an offset into the text that begins
    at the token's first line."""
    first, last = tok.start[0], end[0]
    byte_offset = len(src_lines[last - 1][:end[1]].encode("utf-8"))
    block = ("\n".join(src_lines[first - 1:last]) + "\n").encode("utf-8")
    return (last, len(block[:byte_offset].decode("utf-8", errors="replace")))


def dump(src, corrections=None):
    """The dump of one text. With a `corrections` list, the ends of multi-line tokens that
    CPython 3.12.1 gets wrong are replaced by the true ones, and each replacement is
    recorded there."""
    lines = []
    src_lines = src.split("\n")
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            for tok in tokenize.generate_tokens(io.StringIO(src).readline):
                end = tok.end
                if corrections is not None and tok.type in _MULTILINE_END_BUG_KINDS:
                    fixed = true_end(tok)
                    if fixed != end and end == end_312_1(src_lines, tok, fixed):
                        corrections.append((tok.start, end, fixed))
                        end = fixed
                text, start = tok.string, tok.start
                if corrections is not None and tok.type == token.INDENT and start[1] < 0:
                    # With an f-string left open, CPython takes an INDENT's text from its line
                    # buffer, which then holds earlier lines too, and gives column -1.
                    fixed_text = text[text.rfind("\n") + 1:]
                    corrections.append((start, (start, text), ((start[0], 0), fixed_text)))
                    text, start = fixed_text, (start[0], 0)
                lines.append("%s %s %d,%d %d,%d\n" % (
                    token.tok_name[tok.type], escape(text), start[0], start[1], end[0], end[1]))
    except tokenize.TokenError as e:
        line, offset = e.args[1]
        return "TokenError %s %d,%d\n" % (escape(e.args[0]), line, offset)
    except SyntaxError as e:  # IndentationError and TabError escape tokenize as they are
        return "%s %s %d,%d\n" % (type(e).__name__, escape(e.msg), e.lineno, e.offset)
    except SystemError as e:
        # CPython 3.12.1 fails internally on a NUL on some lines (inside an f-string, on a line
        # that dedents); the failure it meant to raise is the cause.
        cause = e.__cause__ or e.__context__
        if corrections is None:
            return "SystemError %s 0,0\n" % escape(str(e))
        if type(cause) is not SyntaxError:
            raise  # nothing to compare with: the caller decides
        corrections.append(((cause.lineno, cause.offset), "SystemError", cause.msg))
        return "TokenError %s %d,%d\n" % (escape(cause.msg), cause.lineno, cause.offset)
    return "".join(lines)


def main(paths):
    if not paths:
        sys.stderr.write(__doc__)
        return 2
    out = sys.stdout
    for path in paths:
        out.write("== %s\n" % path)
        out.write(dump(read_source(path)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
