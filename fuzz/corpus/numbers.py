1if 0x1for 1abc 09 1.real 1e"a" 1_000 0b101 0o17 1j 1.5e-3
1r"a" 1rb"""\d"""
