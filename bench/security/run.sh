#!/usr/bin/env bash
# Rule testing and access checks beside SQLite: rows added to a table with a keyed uniqueness
# rule and a value rule, against INSERT with a UNIQUE index and a CHECK constraint.
#   bench/security/run.sh [BUILD_DIR] [ROWS] [RUNS]     (defaults: build, 100000, 5)
set -euo pipefail

# shellcheck source=bench/common.sh
. "$(dirname "$0")/../common.sh"
bench_dirs "${1:-}"
bench_need_sqlite
bench_build bench_rules
echo "rules beside SQLite $(bench_sqlite_version) (journal_mode=OFF, synchronous=OFF)"
"$build/bench/bench_rules" "${2:-100000}" "${3:-5}"
