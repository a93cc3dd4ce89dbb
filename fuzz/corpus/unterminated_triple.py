a = """\d"""
b = """never closed
\d
