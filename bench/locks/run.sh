#!/usr/bin/env bash
# The cost of the multi-user protocol: BUILD KEY, definition blocks and appends, single-user
# beside multi-user on one machine.
#   bench/locks/run.sh [BUILD_DIR] [ROWS]   (ZENT_BENCH_PAIRS pairs of runs, default 7)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mkdir -p "${1:-$root/build}"
build=$(cd "${1:-$root/build}" && pwd)
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target bench_locks >/dev/null
"$build/bench/bench_locks" "${2:-100000}"
