#!/usr/bin/env bash
# Runs every benchmark program in build/bin and prints its figures.
set -uo pipefail
cd "$(dirname "$0")/.."
for b in build/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== ${b##*/}"
  "$b"
done
