f"a\
b"
f"\
{x}"
f"{x\
}"
