f"a\{x=cp1"a\{x=cp12\
}"2\
}"
