#!/usr/bin/env bash
# A stored report beside Python + SQLite: 1M rows in 100 groups, detail lines, a sum and an
# average per group and a grand total written to a file; both files must be equal.
#   bench/reports/run.sh [BUILD_DIR] [ROWS]   (default build dir: build; 1000000)
#   ZENT_BENCH_REPEAT (pairs of runs, default 3), ZENT_BENCH_DIR (default /tmp)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target bench_reports >/dev/null
echo "reports beside Python $(python3 -c 'import sys; print(sys.version.split()[0])') with SQLite $(python3 -c 'import sqlite3; print(sqlite3.sqlite_version)')"
"$build/bench/bench_reports" "${1:-1000000}" "$here/peer.py"
