#!/usr/bin/env bash
# The intake of many arguments: the program started with N files of one folder until it
# ends: names that neither batch takes (nothing is converted) for N = 1,000, 5,000 and
# 20,000; WAVs whose MP3s already exist (each is skipped at its question) and one WAV
# given N times, for N = 1,000 and 5,000. The time per file should stay flat as N grows:
# each folder of the arguments is read once, and each file is checked against the run's
# other files through an index, not one by one. The console front-end runs with its input
# from /dev/null, so every question takes the answer that keeps the file. Not a test:
# nothing passes or fails.
#
#   bash bench/program/intake.sh [path/to/tovanek]
#
# Measured on the development machine (2 shared cores, ext4, headless front-end, the
# program's own start-up of about 0.35 s included), best of 3:
#   before (a folder listing per argument): 5,000 files 3.8 s, growing with the square
#   after (one listing per folder):         1,000 files 0.40 s, 5,000 files 0.47 s,
#                                           20,000 files 1.15 s
# WAVs whose MP3s exist, and one WAV given N times (one run each, console front-end):
#   before (each file compared with every other, each destination's folder listed):
#     1,000 WAVs with MP3s 3.1 s, 5,000 56 s; the same WAV 5,000 times 38 s
#   after (an index of the run's files, existence without a listing):
#     1,000 WAVs with MP3s 0.12 s, 5,000 0.20 s; the same WAV 1,000 times 0.07 s,
#     5,000 times 0.11 s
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

# The best of $rounds runs of the program on the arguments after $1 (a label).
best_of() {
  local label=$1 n=$2
  shift 2
  local best="" t start
  for _ in $(seq "$rounds"); do
    start=$(date +%s.%N)
    TOVANEK_INI="$work/main.ini" TOVANEK_RENDERER=console "$program" "$@" \
      </dev/null >/dev/null 2>&1 || true
    t=$(echo "$(date +%s.%N) - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf '%-28s %6d files: %.2f s (%.1f µs per file)\n' "$label" "$n" "$best" \
    "$(echo "$best * 1000000 / $n" | bc -l)"
}

files=("$work"/files/*)
for n in 1000 5000 20000; do
  best_of "names neither batch takes" "$n" "${files[@]:0:$n}"
done

# WAVs whose MP3s exist: every file is skipped at its question (the answer that keeps the
# file), after the checks that its destination is no other file of the run. Each N has a
# folder of its own holding just those N WAVs and their N MP3s.
sox -n -r 44100 -c 2 -b 16 "$work/one.wav" trim 0 0.01
for n in 1000 5000; do
  mkdir "$work/kept$n"
  for i in $(seq -w 1 "$n"); do
    cp "$work/one.wav" "$work/kept$n/take $i.wav"
    : >"$work/kept$n/take $i.mp3"
  done
  kept=("$work/kept$n"/*.wav)
  best_of "WAVs whose MP3s exist" "$n" "${kept[@]}"
done

# One WAV given N times: the first is converted, the others skipped as the same file.
for n in 1000 5000; do
  same=()
  for _ in $(seq "$n"); do same+=("$work/one.wav"); done
  best_of "one WAV given N times" "$n" "${same[@]}"
  rm -f "$work/one.mp3"
done
