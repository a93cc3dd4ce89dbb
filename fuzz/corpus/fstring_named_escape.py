f"a\N{EM DASH}b{x}"
f"""\N{LATIN SMALL
LETTER A}"""
f"\N{x}}}"
rf"\N{x}"
