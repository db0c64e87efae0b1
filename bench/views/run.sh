#!/usr/bin/env bash
# Views and computed columns beside SQLite: a keyed join of customers and orders read whole and
# by one customer, and rows stored into a table with three computed columns.
#   bench/views/run.sh [BUILD_DIR] [CUSTOMERS ORDERS]   (default build dir: build; 10000 100000)
#   ZENT_BENCH_REPEAT (pairs of runs, default 5), ZENT_BENCH_DIR (default /tmp)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target bench_views >/dev/null
echo "views beside SQLite $(pkg-config --modversion sqlite3 2>/dev/null || echo '?') (journal_mode=OFF, synchronous=OFF)"
"$build/bench/bench_views" "$@"
