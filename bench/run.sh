#!/usr/bin/env bash
# Interpreter benchmark: the loop of bench/loop.zasm run by the real zent beside the same loop
# in Lua 5.4 with global variables (loop.lua: found by name, like zent's variables) and with
# locals (loop_locals.lua), and zent again in a pseudo-terminal that the bench opens itself.
# The sides run in alternating rounds, each run long enough (BENCH_SECONDS, default 0.6 s);
# each round gives one ratio per pair, and the minimum and median of the rounds are printed.
# Then the dispatch experiment, then the storage benchmark beside SQLite (bench/storage/run.sh).
#   bench/run.sh BUILD_DIR   BENCH_ROUNDS (default 5), BENCH_SECONDS (default 0.6),
#                            BENCH_STORAGE=0 skips the storage part; BENCH_BASELINE=path of
#                            another zent binary (named zent) adds it as a side, for before/after;
#                            ZENT_BENCH_ROWS the storage row counts, default "100000 1000000"
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/common.sh
. "$here/common.sh"
[ -d "${1:-build}" ] || { echo "bench/run.sh: ${1:-build}: no such build directory" >&2; exit 1; }
bench_dirs "${1:-build}"
rounds=${BENCH_ROUNDS:-5}
seconds=${BENCH_SECONDS:-0.6}

bench_need_command lua5.4 lua5.4
bench_build zasm zent bench_dispatch bench_pty

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/zasm" "$here/loop.zasm" -o "$work/BENCH"

zent_headless() { "$build/bin/zent" --headless "$work/BENCH" "$1" </dev/null >/dev/null; }
zent_terminal() { (cd "$work" && "$build/bench/bench_pty" "$build/bin/zent" BENCH "$1" </dev/null >/dev/null); }
lua_globals() { lua5.4 "$here/loop.lua" "$1" >/dev/null; }
lua_locals() { lua5.4 "$here/loop_locals.lua" "$1" >/dev/null; }
zent_baseline() { "$BENCH_BASELINE" --headless "$work/BENCH" "$1" </dev/null >/dev/null; }
sides=(zent_headless lua_globals zent_terminal lua_locals)
[ -n "${BENCH_BASELINE:-}" ] && sides+=(zent_baseline)

now() { date +%s%N; }
# Seconds one run of a side takes for n turns.
time_run() {  # side n
  local t0 t1
  t0=$(now)
  "$1" "$2"
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", (b - a) / 1e9 }'
}

# All sides must compute the same.
turns_check=20000
"$build/bin/zent" --headless --vars "$work/vars" "$work/BENCH" "$turns_check" </dev/null >/dev/null
value_of() { awk -v n="$1" '$1 == n { print $3 }' "$work/vars"; }
zent_out="I $(value_of I) S $(value_of S) K $(value_of K)"
for script in loop.lua loop_locals.lua; do
  lua_out=$(lua5.4 "$here/$script" "$turns_check")
  if [ "$zent_out" != "$lua_out" ]; then
    echo "results differ: zent \"$zent_out\", $script \"$lua_out\"" >&2
    exit 1
  fi
done

# Instructions per turn, from two traced short runs (the difference cancels the set-up).
"$build/bin/zent" --headless --trace "$work/t1" "$work/BENCH" 1000 </dev/null >/dev/null
"$build/bin/zent" --headless --trace "$work/t2" "$work/BENCH" 2000 </dev/null >/dev/null
per_turn=$(( ($(wc -l <"$work/t2") - $(wc -l <"$work/t1")) / 1000 ))

# Start-up of each side: the fastest of three runs of zero turns, taken off every run.
declare -A base turns
for side in "${sides[@]}"; do
  b=""
  for _ in 1 2 3; do
    t=$(time_run "$side" 0)
    if [ -z "$b" ] || awk -v t="$t" -v b="$b" 'BEGIN { exit !(t < b) }'; then b=$t; fi
  done
  base[$side]=$b
  # Turns for a run of at least $seconds: a trial run, scaled up.
  n=100000
  for _ in 1 2 3 4 5 6; do
    t=$(time_run "$side" "$n")
    loop=$(awk -v t="$t" -v b="$b" 'BEGIN { printf "%.6f", t - b }')
    if awk -v l="$loop" 'BEGIN { exit !(l >= 0.05) }'; then break; fi
    n=$((n * 4))
  done
  turns[$side]=$(awk -v n="$n" -v l="$loop" -v s="$seconds" 'BEGIN { x = n * s / l; if (x < n) x = n; printf "%d", int((x + 99999) / 100000) * 100000 }')
done

# Rounds: every side once per round, in turn; per-turn times in ns.
declare -A per
for ((r = 0; r < rounds; r++)); do
  for side in "${sides[@]}"; do
    t=$(time_run "$side" "${turns[$side]}")
    per[$side,$r]=$(awk -v t="$t" -v b="${base[$side]}" -v n="${turns[$side]}" 'BEGIN { printf "%.3f", (t - b) * 1e9 / n }')
  done
done

# min and median of a list of numbers
stats() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; printf "min %6.2f  median %6.2f", a[1], m }'; }
ratios() {  # side_a side_b: the per-round ratios a / b
  local out="" r
  for ((r = 0; r < rounds; r++)); do
    out+=$(awk -v a="${per[$1,$r]}" -v b="${per[$2,$r]}" 'BEGIN { printf "%.4f ", a / b }')
  done
  echo "$out"
}
times_of() {
  local out="" r
  for ((r = 0; r < rounds; r++)); do out+="${per[$1,$r]} "; done
  echo "$out"
}

echo "interpreter loop ($zent_out after $turns_check turns), $per_turn VM instructions per turn, $rounds rounds"
for side in "${sides[@]}"; do
  printf "  %-14s %9d turns per run, ns per turn: %s\n" "$side" "${turns[$side]}" "$(times_of "$side" | stats)"
done
echo "  ratios per round (time per turn, below 1 zent is faster):"
printf "  %-36s %s\n" "zent headless / Lua globals" "$(ratios zent_headless lua_globals | stats)"
printf "  %-36s %s\n" "zent headless / Lua locals" "$(ratios zent_headless lua_locals | stats)"
printf "  %-36s %s\n" "zent in a terminal / zent headless" "$(ratios zent_terminal zent_headless | stats)"
printf "  %-36s %s\n" "zent in a terminal / Lua globals" "$(ratios zent_terminal lua_globals | stats)"
if [ -n "${BENCH_BASELINE:-}" ]; then
  printf "  %-36s %s\n" "zent headless / baseline" "$(ratios zent_headless zent_baseline | stats)"
  printf "  %-36s %s\n" "baseline / Lua globals" "$(ratios zent_baseline lua_globals | stats)"
fi
awk -v p="$(times_of zent_headless | stats | awk '{ print $2 }')" -v k="$per_turn" \
  'BEGIN { printf "  zent headless: %.1f ns per VM instruction (fastest round)\n", p / k }'

echo
"$build/bench/bench_dispatch"

if [ "${BENCH_STORAGE:-1}" != 0 ]; then
  echo
  "$here/storage/run.sh" "$build"
  echo
  "$here/security/run.sh" "$build"
fi

if [ "${BENCH_LOCKS:-1}" != 0 ]; then
  echo
  "$here/locks/run.sh" "$build"
fi
