x = "#" # """
y = "a'''b"
# ''' not a string
