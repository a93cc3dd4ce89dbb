x = "ab\
cd"
y = 1 + \
  2
\
z = 3
