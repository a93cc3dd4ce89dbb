if x:
    y = """\d"""