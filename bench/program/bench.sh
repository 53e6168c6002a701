#!/usr/bin/env bash
# The whole program against its peers, on the same generated files, in two sets:
#   20 WAV files of 30 s, and 200 WAV files of 1 s (FILES and SECONDS_PER_FILE change the
#   first set; SETS="20x30" runs only it).
# For each set:
#   encode: the program (one run, all files as arguments) against a loop of
#           `lame -b 128 -m j` over the files, and the same lame commands run one job per
#           processor this script may use (`xargs -P`);
#   decode: the lame MP3s back to WAV through the program against `mpg123 -w`, looped and
#           run one job per processor.
# The program runs four ways: JOBS unset (one file per processor) and JOBS=1, each with
# the settings a new user has (SLEEP and WAIT absent: 300 ms each) and with SLEEP=0 and
# WAIT=0. Prints each wall time and peak RSS (/usr/bin/time -v; the best of ROUNDS runs,
# default 3), then each peer's time divided by the program's (JOBS unset) with the same
# pauses: the program's wall time is that ratio's inverse, and below 1.0 the program
# takes longer. Not a test: nothing passes or fails.
#
#   bash bench/program/bench.sh [path/to/tovanek]
#
# Without a display the program uses its console front-end; its encoder workers run at
# idle priority (the window layout's design value), so measure on an idle machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program="$(realpath "${1:-$root/build/bin/tovanek}")"
rounds="${ROUNDS:-3}"
sets="${SETS:-${FILES:-20}x${SECONDS_PER_FILE:-30} 200x1}"
procs="$(nproc)"
for tool in sox lame mpg123 xargs /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tovanek-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export work procs

# measure COMMAND...: runs it under /usr/bin/time -v, prints "wall_s rss_kb".
measure() {
  local log="$work/time.log"
  /usr/bin/time -v -o "$log" "$@" >/dev/null 2>&1 </dev/null
  local wall rss
  wall="$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")"
  rss="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")"
  awk -v t="$wall" -v r="$rss" 'BEGIN { n = split(t, p, ":"); s = 0;
    for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.3f %s\n", s, r }'
}

lame_one() { lame --quiet -b 128 -m j "$1" "$work/peer/$(basename "${1%.wav}").mp3"; }
mpg123_one() { mpg123 -q -w "$work/peer/$(basename "${1%.mp3}").wav" "$1"; }
lame_loop() { for f in "$work"/src/*.wav; do lame_one "$f"; done; }
mpg123_loop() { for f in "$work"/mp3/*.mp3; do mpg123_one "$f"; done; }
lame_par() { printf '%s\0' "$work"/src/*.wav | xargs -0 -n 1 -P "$procs" bash -c 'lame_one "$0"'; }
mpg123_par() { printf '%s\0' "$work"/mp3/*.mp3 | xargs -0 -n 1 -P "$procs" bash -c 'mpg123_one "$0"'; }
export -f lame_one mpg123_one lame_loop mpg123_loop lame_par mpg123_par

# The program's settings: jobs ("" for the key absent) and pauses ("off" or "default").
settings() {
  {
    printf '[MAIN]\nONAJI=1\nMOTODEL=0\n'
    if [ "$2" = off ]; then printf 'SLEEP=0\nWAIT=0\n'; fi
    if [ -n "$1" ]; then printf 'JOBS=%s\n' "$1"; fi
  } >"$work/main.ini"
}
run_program() {
  measure env -u DISPLAY -u WAYLAND_DISPLAY TOVANEK_INI="$work/main.ini" "$program" "$@"
}

declare -A best
keep() {  # keep NAME "wall rss": the fastest run's figures
  local old="${best[$1]:-}"
  if [ -z "$old" ] || awk -v a="${2%% *}" -v b="${old%% *}" 'BEGIN { exit !(a < b) }'; then
    best[$1]="$2"
  fi
}

configs=("auto off" "1 off" "auto default" "1 default")
for set in $sets; do
  files="${set%x*}" seconds="${set#*x}"
  rm -rf "$work/src" "$work/mp3" "$work/peer"
  mkdir -p "$work/src" "$work/mp3" "$work/peer"
  echo "== $files WAV files of $seconds s, $procs processors"
  for i in $(seq -w 1 "$files"); do
    # A chord that moves with the file number, over a little noise: material that keeps
    # the psychoacoustic model busy, unlike a pure tone.
    f=$((200 + (10#$i % 50) * 17))
    sox -n -r 44100 -c 2 -b 16 "$work/src/take$i.wav" synth "$seconds" \
      sine "$f" sine "$((f * 5 / 4))" pinknoise tremolo 3 40 gain -9 2>/dev/null
  done
  lame_loop
  mv "$work"/peer/*.mp3 "$work/mp3/"
  best=()
  for r in $(seq 1 "$rounds"); do
    for c in "${configs[@]}"; do
      read -r jobs pauses <<<"$c"
      settings "$([ "$jobs" = auto ] && echo "" || echo "$jobs")" "$pauses"
      rm -f "$work"/src/*.mp3
      keep "encode JOBS=$jobs pauses=$pauses" "$(run_program "$work"/src/*.wav)"
      rm -f "$work"/mp3/*.wav
      keep "decode JOBS=$jobs pauses=$pauses" "$(run_program "$work"/mp3/*.mp3)"
    done
    rm -f "$work"/peer/*
    keep "lame loop" "$(measure bash -c lame_loop)"
    rm -f "$work"/peer/*
    keep "lame -P $procs" "$(measure bash -c lame_par)"
    rm -f "$work"/peer/*
    keep "mpg123 -w loop" "$(measure bash -c mpg123_loop)"
    rm -f "$work"/peer/*
    keep "mpg123 -w -P $procs" "$(measure bash -c mpg123_par)"
    echo "  round $r done"
  done
  rm -f "$work"/src/*.mp3 "$work"/mp3/*.wav
  for name in "${!best[@]}"; do
    read -r wall rss <<<"${best[$name]}"
    printf '  %-32s %8.2f s  %7.1f MiB\n' "$name" "$wall" "$(echo "$rss / 1024" | bc -l)"
  done | sort
  ratio() {  # ratio PEER PROGRAM: peer time / program time
    awk -v p="${best[$1]%% *}" -v q="${best[$2]%% *}" 'BEGIN { printf "%.2f", p / q }'
  }
  for pauses in off default; do
    echo "  peer time / program time (JOBS unset, pauses $pauses):"
    echo "    encode: lame loop $(ratio "lame loop" "encode JOBS=auto pauses=$pauses")," \
      "lame -P $procs $(ratio "lame -P $procs" "encode JOBS=auto pauses=$pauses")"
    echo "    decode: mpg123 -w loop $(ratio "mpg123 -w loop" "decode JOBS=auto pauses=$pauses")," \
      "mpg123 -w -P $procs $(ratio "mpg123 -w -P $procs" "decode JOBS=auto pauses=$pauses")"
  done
done
