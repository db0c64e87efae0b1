#!/usr/bin/env bash
# The cost of the multi-user protocol: BUILD KEY, definition blocks and appends, single-user
# beside multi-user on one machine.
#   bench/locks/run.sh [BUILD_DIR] [ROWS]   (ZENT_BENCH_PAIRS pairs of runs, default 7)
set -euo pipefail

# shellcheck source=bench/common.sh
. "$(dirname "$0")/../common.sh"
bench_dirs "${1:-}"
bench_build bench_locks
"$build/bench/bench_locks" "${2:-100000}"
