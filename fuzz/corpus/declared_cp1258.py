# vim: set fileencoding=cp1258 :
z = """à\d"""
