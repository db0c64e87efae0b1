#!/usr/bin/env bash
# The row-changing commands beside SQLite: CHANGE, APPEND and DELETE ROWS on the same rows.
#   bench/storage/rows/run.sh [BUILD_DIR] [ROWS]    (defaults: build, 1000000)
#   ZENT_BENCH_REPEAT, ZENT_BENCH_DIR: see bench/storage/rows/rows_bench_main.cpp
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
mkdir -p "${1:-$root/build}"
build=$(cd "${1:-$root/build}" && pwd)

if ! pkg-config --exists sqlite3 2>/dev/null && ! [ -f /usr/include/sqlite3.h ]; then
  echo "SQLite development files are missing; installing them (Debian package libsqlite3-dev)"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get install -y libsqlite3-dev >/dev/null 2>&1 ||
    { $sudo_cmd apt-get update >/dev/null && $sudo_cmd apt-get install -y libsqlite3-dev >/dev/null; }
fi

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target bench_rows >/dev/null
"$build/bench/bench_rows" "${2:-1000000}"
