#!/usr/bin/env bash
# Selection benchmark: zent's sorts and keyed selections beside SQLite on the same generated rows.
#   bench/select/run.sh [BUILD_DIR] [rows ...]   (default build dir: build; rows 100000 1000000)
#   ZENT_BENCH_REPEAT, ZENT_BENCH_DIR: see bench/select/select_bench_main.cpp
set -euo pipefail

# shellcheck source=bench/common.sh
. "$(dirname "$0")/../common.sh"
bench_dirs "${1:-}"
shift || true
bench_need_sqlite
bench_build bench_select
# shellcheck disable=SC2086
"$build/bench/bench_select" "${@:-100000 1000000}"
