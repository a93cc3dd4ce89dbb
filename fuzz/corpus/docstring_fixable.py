def f():
    """Match \d+ and \s here."""
    return 1
