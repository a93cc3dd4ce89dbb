# -*- coding: utf-8 -*-
x = "é\d" + """😀\d"""
ré = "y"
print(f"é{{é}}é")
"""é
ab\q"""
