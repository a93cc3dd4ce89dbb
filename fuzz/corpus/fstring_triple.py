f"""{value}\d"""
F'''\s{x!r:>{w}}'''
