#!/usr/bin/env bash
# The intake of many arguments: the program started with N files of one folder (names
# that neither batch takes, so nothing is converted) until it ends, for N = 1,000, 5,000
# and 20,000. The time per file should stay flat as N grows: each folder of the
# arguments is read once. Not a test: nothing passes or fails.
#
#   bash bench/program/intake.sh [path/to/tovanek]
#
# Measured on the development machine (2 shared cores, ext4, headless front-end, the
# program's own start-up of about 0.35 s included), best of 3:
#   before (a folder listing per argument): 5,000 files 3.8 s, growing with the square
#   after (one listing per folder):         1,000 files 0.40 s, 5,000 files 0.47 s,
#                                           20,000 files 1.15 s
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program="$(realpath "${1:-$root/build/bin/tovanek}")"
rounds="${ROUNDS:-3}"
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/tovanek-intake-XXXXXX")"
trap 'rm -rf "$work"' EXIT
printf '[MAIN]\nONAJI=1\nSLEEP=0\nWAIT=0\n' >"$work/main.ini"
mkdir "$work/files"
(cd "$work/files" && seq -f 'take %05g.txt' 1 20000 | xargs -d '\n' touch)

files=("$work"/files/*)
for n in 1000 5000 20000; do
  best=""
  for _ in $(seq "$rounds"); do
    start=$(date +%s.%N)
    TOVANEK_INI="$work/main.ini" TOVANEK_RENDERER=headless "$program" "${files[@]:0:$n}" \
      </dev/null >/dev/null 2>&1
    t=$(echo "$(date +%s.%N) - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf '%6d files: %.2f s (%.1f µs per file)\n' "$n" "$best" "$(echo "$best * 1000000 / $n" | bc -l)"
done
