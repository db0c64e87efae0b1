#!/usr/bin/env python3
# The peer of the ENTER-from-a-file benchmark: the same fixed-column file read line by line,
# each two-line record cut into its columns and converted, inserted into a new SQLite table
# in one transaction (synchronous off, as zent writes without syncing). Prints the row count
# and the sum of the ID column.
import sqlite3
import sys


def main():
    data, db = sys.argv[1], sys.argv[2]
    con = sqlite3.connect(db)
    con.execute("PRAGMA synchronous=OFF")
    con.execute("CREATE TABLE t (id INTEGER, name TEXT, price REAL, code TEXT, city TEXT)")
    rows = []
    with open(data, "r", newline="", encoding="latin-1") as f:
        first = None
        for line in f:
            line = line.rstrip("\n")
            if line.endswith("\r"):
                line = line[:-1]
            line = line[:256]
            if first is None:
                first = line
                continue
            rows.append((int(first[0:8]), first[9:29].rstrip(), float(first[30:40]), first[41:49].rstrip(),
                         line[0:12].rstrip()))
            first = None
    with con:
        con.executemany("INSERT INTO t VALUES (?, ?, ?, ?, ?)", rows)
    count, total = con.execute("SELECT COUNT(*), SUM(id) FROM t").fetchone()
    print(count, total)
    con.close()


main()
