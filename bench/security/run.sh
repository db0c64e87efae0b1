#!/usr/bin/env bash
# Rule testing and access checks beside SQLite: rows added to a table with a keyed uniqueness
# rule and a value rule, against INSERT with a UNIQUE index and a CHECK constraint.
#   bench/security/run.sh [BUILD_DIR] [ROWS] [RUNS]     (defaults: build, 100000, 5)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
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
cmake --build "$build" --target bench_rules >/dev/null
echo "rules beside SQLite $(pkg-config --modversion sqlite3 2>/dev/null || echo '?') (journal_mode=OFF, synchronous=OFF)"
"$build/bench/bench_rules" "${2:-100000}" "${3:-5}"
