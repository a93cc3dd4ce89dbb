def f():
    """\d
    more"""
    return 1
