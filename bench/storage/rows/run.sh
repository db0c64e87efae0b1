#!/usr/bin/env bash
# The row-changing commands beside SQLite: CHANGE, APPEND and DELETE ROWS on the same rows.
#   bench/storage/rows/run.sh [BUILD_DIR] [ROWS]    (defaults: build, 1000000)
#   ZENT_BENCH_REPEAT, ZENT_BENCH_DIR: see bench/storage/rows/rows_bench_main.cpp
set -euo pipefail

# shellcheck source=bench/common.sh
. "$(dirname "$0")/../../common.sh"
bench_dirs "${1:-}"
shift || true
bench_need_sqlite
bench_build bench_rows
"$build/bench/bench_rows" "${1:-1000000}"
