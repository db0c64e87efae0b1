#!/usr/bin/env bash
# BROWSE beside SQLite: the table editor over 1M generated rows with a condition and a sort,
# the time to the first screen and to the end by PgDn (see bench/forms/browse_bench_main.cpp).
#   bench/forms/run.sh [BUILD_DIR] [ROWS]   (default build dir: build; 1000000 rows)
#   ZENT_BENCH_REPEAT (paired runs, default 3), ZENT_BENCH_DIR (default $TMPDIR or /tmp)
set -euo pipefail

# shellcheck source=bench/common.sh
. "$(dirname "$0")/../common.sh"
bench_dirs "${1:-}"
shift || true
bench_need_sqlite
bench_build bench_browse
echo "BROWSE beside SQLite $(bench_sqlite_version)"
"$build/bench/bench_browse" "${1:-1000000}"
