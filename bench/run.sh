#!/usr/bin/env bash
# Interpreter benchmark: the loop of bench/loop.zasm run by the real zent (headless)
# beside the same loop in Lua 5.4, in one run; then the dispatch experiment; then the
# storage benchmark beside SQLite (bench/storage/run.sh).
#   bench/run.sh BUILD_DIR        (BENCH_N sets the loop turns, default 2000000;
#                                  ZENT_BENCH_ROWS the storage row counts, default "100000 1000000")
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
turns=${BENCH_N:-2000000}

if ! command -v lua5.4 >/dev/null 2>&1; then
  echo "lua5.4 is missing; installing it (Debian package lua5.4)"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get install -y lua5.4 >/dev/null 2>&1 ||
    { $sudo_cmd apt-get update >/dev/null && $sudo_cmd apt-get install -y lua5.4 >/dev/null; }
fi

# Configure again: a build directory made before bench/ existed does not know its target.
cmake -S "$here/.." -B "$build" >/dev/null
cmake --build "$build" --target zasm zent bench_dispatch >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/zasm" "$here/loop.zasm" -o "$work/BENCH"

run_zent() {  # turns [extra options...]
  local n=$1
  shift
  "$build/bin/zent" --headless "$@" "$work/BENCH" "$n" </dev/null >/dev/null
}

now() { date +%s%N; }
# Best of three runs of a command, in seconds.
best_of_3() {
  local best="" t0 t1 s
  for _ in 1 2 3; do
    t0=$(now); "$@" >/dev/null; t1=$(now)
    s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
    if [ -z "$best" ] || awk -v s="$s" -v b="$best" 'BEGIN { exit !(s < b) }'; then best=$s; fi
  done
  echo "$best"
}
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a - b }'; }

# Instructions per turn, from two traced short runs (the difference cancels the set-up).
run_zent 1000 --trace "$work/t1"
run_zent 2000 --trace "$work/t2"
lines1=$(wc -l <"$work/t1")
lines2=$(wc -l <"$work/t2")
per_turn=$(awk -v a="$lines1" -v b="$lines2" 'BEGIN { printf "%.3f", (b - a) / 1000 }')
setup=$(awk -v a="$lines1" -v p="$per_turn" 'BEGIN { printf "%d", a - p * 1000 }')
instructions=$(awk -v p="$per_turn" -v n="$turns" 'BEGIN { printf "%.0f", p * n }')

# Each loop's time is its full run minus a run of zero turns (start-up and set-up).
zent_base=$(best_of_3 run_zent 0)
zent_full=$(best_of_3 run_zent "$turns")
zent_loop=$(minus "$zent_full" "$zent_base")
lua_base=$(best_of_3 lua5.4 "$here/loop.lua" 0)
lua_full=$(best_of_3 lua5.4 "$here/loop.lua" "$turns")
lua_loop=$(minus "$lua_full" "$lua_base")

# Both must have computed the same.
run_zent "$turns" --vars "$work/vars"
lua_out=$(lua5.4 "$here/loop.lua" "$turns")
value_of() { awk -v n="$1" '$1 == n { print $3 }' "$work/vars"; }
zent_out="I $(value_of I) S $(value_of S) K $(value_of K)"
if [ "$zent_out" != "$lua_out" ]; then
  echo "results differ: zent \"$zent_out\", lua \"$lua_out\"" >&2
  exit 1
fi

echo "interpreter loop, $turns turns ($lua_out)"
awk -v n="$turns" -v per="$per_turn" -v setup="$setup" -v ins="$instructions" \
    -v zl="$zent_loop" -v zb="$zent_base" -v ll="$lua_loop" -v lb="$lua_base" 'BEGIN {
  printf "  zent : %.2f VM instructions per turn (+%d set-up), %.3f s for the loop (start-up %.3f s)\n", per, setup, zl, zb
  printf "         %.1f M VM instructions/s, %.1f ns per instruction, %.2f M turns/s\n", ins / zl / 1e6, zl * 1e9 / ins, n / zl / 1e6
  printf "  lua  : %.3f s for the loop (start-up %.3f s), %.2f M turns/s\n", ll, lb, n / ll / 1e6
  printf "  ratio: zent takes %.2f times as long as Lua 5.4 per turn\n", zl / ll
}'
echo
"$build/bench/bench_dispatch"

echo
"$here/storage/run.sh" "$build"
