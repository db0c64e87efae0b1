#!/usr/bin/env bash
# Views and computed columns beside SQLite: a keyed join of customers and orders read whole and
# by one customer, and rows stored into a table with three computed columns.
#   bench/views/run.sh [BUILD_DIR] [CUSTOMERS ORDERS]   (default build dir: build; 10000 100000)
#   ZENT_BENCH_REPEAT (pairs of runs, default 5), ZENT_BENCH_DIR (default /tmp)
set -euo pipefail

# shellcheck source=bench/common.sh
. "$(dirname "$0")/../common.sh"
bench_dirs "${1:-}"
shift || true
bench_need_sqlite
bench_build bench_views
echo "views beside SQLite $(bench_sqlite_version) (journal_mode=OFF, synchronous=OFF)"
"$build/bench/bench_views" "$@"
