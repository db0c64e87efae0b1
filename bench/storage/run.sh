#!/usr/bin/env bash
# Storage benchmark: zent's rows, keys and conditions beside SQLite on the same generated rows.
#   bench/storage/run.sh [BUILD_DIR]      (default build dir: build)
#   ZENT_BENCH_ROWS="10000"               row counts to run (default "100000 1000000")
#   ZENT_BENCH_LOOKUPS, ZENT_BENCH_REPEAT, ZENT_BENCH_DIR: see bench/storage/storage_bench_main.cpp
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mkdir -p "${1:-$root/build}"
build=$(cd "${1:-$root/build}" && pwd)

# SQLite's development files are needed only here, never by the normal build.
if ! pkg-config --exists sqlite3 2>/dev/null && ! [ -f /usr/include/sqlite3.h ]; then
  echo "SQLite development files are missing; installing them (Debian package libsqlite3-dev)"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get install -y libsqlite3-dev >/dev/null 2>&1 ||
    { $sudo_cmd apt-get update >/dev/null && $sudo_cmd apt-get install -y libsqlite3-dev >/dev/null; }
fi

# Configure again: the target exists only when the configuration found SQLite.
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target bench_storage >/dev/null

echo "storage beside SQLite $(pkg-config --modversion sqlite3 2>/dev/null || echo '?')" \
     "(journal_mode=OFF, synchronous=OFF); ratio = zent time / SQLite time, below 1 zent is faster"
echo
# shellcheck disable=SC2086
"$build/bench/bench_storage" ${ZENT_BENCH_ROWS:-100000 1000000}
