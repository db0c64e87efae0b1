#!/usr/bin/env python3
# The peer of the report benchmark: the same ORDER BY query through sqlite3 and the same
# lines as the stored report writes (CR LF line ends, 1Ah at the end of the file).
import sqlite3
import sys


def average(total, count):
    # Rounded half away from zero, as the report's INTEGER averages.
    q = (abs(total) * 2 + count) // (2 * count)
    return q if total >= 0 else -q


def main():
    db, out = sys.argv[1], sys.argv[2]
    con = sqlite3.connect(db)
    lines = []
    put = lines.append
    grand = 0
    group = None
    gsum = gcount = 0
    for dept, name, amt in con.execute("SELECT dept, name, amt FROM t ORDER BY dept, name"):
        if dept != group:
            if group is not None:
                put(f"{group:<4} sum{'':8}{gsum:>10} {average(gsum, gcount):>10}\r\n")
            group, gsum, gcount = dept, 0, 0
        gsum += amt
        gcount += 1
        grand += amt
        put(f"{dept:<4} {name:<10} {amt:>10}\r\n")
    if group is not None:
        put(f"{group:<4} sum{'':8}{gsum:>10} {average(gsum, gcount):>10}\r\n")
    put(f"total{'':11}{grand:>10}\r\n")
    with open(out, "w", newline="") as f:
        f.write("".join(lines))
        f.write("\x1a")


main()
