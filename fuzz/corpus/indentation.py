class A:
    def f(self):
        if x:
            return """\d"""
        pass
  
# c
b = 1
