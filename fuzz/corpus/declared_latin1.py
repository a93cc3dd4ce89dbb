# -*- coding: latin-1 -*-
x = "é\d" + """é\d"""
y = b"""é\w\n"""
