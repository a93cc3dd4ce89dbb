def f():
    """Line\nbreak \d"""
