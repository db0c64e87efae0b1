#!/usr/bin/env bash
# Seeds for fuzz_code_blocks from assembled programs: each X.zas (default: the sample
# applications and the interpreter benchmark) becomes one seed file in CORPUS_DIR, the
# directory's length (2 bytes, little-endian), the directory and the code file.
#   fuzz/make_code_seeds.sh ZASM CORPUS_DIR [X.zas ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
zasm=${1:?usage: make_code_seeds.sh ZASM CORPUS_DIR [X.zas ...]}
corpus=${2:?usage: make_code_seeds.sh ZASM CORPUS_DIR [X.zas ...]}
shift 2
[ $# -gt 0 ] || set -- "$root/apps/demo/demo.zas" "$root/apps/sampledb/sampledb.zas" "$root/bench/loop.zasm"
mkdir -p "$corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for src in "$@"; do
  stem=$(basename "${src%.*}")
  "$zasm" "$src" -o "$work/$stem"
  size=$(stat -c %s "$work/$stem.DIR")
  { printf "\\x$(printf %02x $((size & 255)))\\x$(printf %02x $((size >> 8)))"; cat "$work/$stem.DIR" "$work/$stem.OVL"; } \
    >"$corpus/$stem.seed"
done
