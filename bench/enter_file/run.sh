#!/usr/bin/env bash
# ENTER from a file beside Python + SQLite: a fixed-column file of 100k two-line records read
# through a stored form into a table, against Python reading the same file into SQLite in one
# transaction.
#   bench/enter_file/run.sh [BUILD_DIR] [RECORDS]   (default build dir: build; 100000)
#   ZENT_BENCH_REPEAT (pairs of runs, default 3), ZENT_BENCH_DIR (default /tmp)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common.sh"
bench_dirs "${1:-}"
shift || true
bench_need_command python3 python3
bench_build bench_enter_file
echo "ENTER from a file beside Python $(python3 -c 'import sys; print(sys.version.split()[0])') with SQLite $(python3 -c 'import sqlite3; print(sqlite3.sqlite_version)')"
"$build/bench/bench_enter_file" "${1:-100000}" "$here/peer.py"
