ur'''\d'''
rbf''
print"x"
if"a":pass
BR"""\d""" Rb"" fR"{x}" Rf"""\d"""
