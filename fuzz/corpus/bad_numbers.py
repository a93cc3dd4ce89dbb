x = 1_
y = 0x
z = 0b2
