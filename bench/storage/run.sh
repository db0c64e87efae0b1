#!/usr/bin/env bash
# Storage benchmark: zent's rows, keys and conditions beside SQLite on the same generated rows.
#   bench/storage/run.sh [BUILD_DIR]      (default build dir: build)
#   ZENT_BENCH_ROWS="10000"               row counts to run (default "100000 1000000")
#   ZENT_BENCH_LOOKUPS, ZENT_BENCH_REPEAT, ZENT_BENCH_DIR: see bench/storage/storage_bench_main.cpp
set -euo pipefail

# shellcheck source=bench/common.sh
. "$(dirname "$0")/../common.sh"
bench_dirs "${1:-}"
bench_need_sqlite
bench_build bench_storage

echo "storage beside SQLite $(bench_sqlite_version)" \
     "(journal_mode=OFF, synchronous=OFF); ratio = zent time / SQLite time, below 1 zent is faster"
echo
# shellcheck disable=SC2086
"$build/bench/bench_storage" ${ZENT_BENCH_ROWS:-100000 1000000}
