#!/usr/bin/env bash
# LOAD, BACKUP and the restore beside the sqlite3 shell (.import, .dump, reading the dump).
#   bench/exchange/run.sh [BUILD_DIR] [ROWS] [RUNS]     (defaults: build, 1000000, 3)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mkdir -p "${1:-$root/build}"
build=$(cd "${1:-$root/build}" && pwd)

command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is missing (Debian package sqlite3)"; exit 1; }
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target bench_exchange >/dev/null
echo "exchange beside the sqlite3 shell $(sqlite3 --version | cut -d' ' -f1) (journal_mode=OFF, synchronous=OFF)"
"$build/bench/bench_exchange" "${2:-1000000}" "${3:-3}"
