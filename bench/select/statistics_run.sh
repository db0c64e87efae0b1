#!/usr/bin/env bash
# Statistics benchmark: all statistics of a DOUBLE column by zent beside one SQLite aggregate query.
#   bench/select/statistics_run.sh [BUILD_DIR] [rows ...]   (default build dir: build; rows 1000000)
#   ZENT_BENCH_REPEAT, ZENT_BENCH_DIR: see bench/select/statistics_bench_main.cpp
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build_arg=${1:-$root/build}
shift || true
mkdir -p "$build_arg"
build=$(cd "$build_arg" && pwd)

if ! pkg-config --exists sqlite3 2>/dev/null && ! [ -f /usr/include/sqlite3.h ]; then
  echo "SQLite development files are missing; install the Debian package libsqlite3-dev" >&2
  exit 1
fi
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target bench_statistics >/dev/null
# shellcheck disable=SC2086
"$build/bench/bench_statistics" "${@:-1000000}"
