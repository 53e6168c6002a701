#!/usr/bin/env bash
# The Windows program under Wine against the Linux program, on the same files:
#   encode: 20 WAV files of 30 s, all given to one run of each program;
#   decode: the same 20 MP3 files (made once by lame) back to WAV by each program.
# Prints the processor times (user + system, the conversions' own work) and the wall
# times, with their ratios (Linux / Windows: 1.0 is as fast, below is slower). Wine adds
# little to pure computation, so a processor-time ratio far from 1 points at a fault of
# the Windows build. The wall times depend on the load: both encoder workers run at idle
# priority, which Linux honours and Wine does not. The best of ROUNDS runs counts
# (default 3). Not a test.
#
#   bash bench/win32/bench.sh [build/bin/tovanek] [build-win32/bin]
#
# Both programs run with SLEEP=0 and WAIT=0 and without a display. Their encoder workers
# run at idle priority: measure on an idle machine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
linux="$(realpath "${1:-$root/build/bin/tovanek}")"
winbin="$(realpath "${2:-$root/build-win32/bin}")"
rounds="${ROUNDS:-3}"
files="${FILES:-20}"
seconds="${SECONDS_PER_FILE:-30}"
for tool in sox lame /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$linux" ] || { echo "no Linux program at $linux" >&2; exit 1; }
[ -f "$winbin/Tovanek.exe" ] || { echo "no Tovanek.exe in $winbin" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/tovanek-winbench-XXXXXX")"
. "$root/scripts/wine-env.sh"
wine_env_start
trap 'wine_env_stop; rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/win"
cp "$winbin"/Tovanek.exe "$winbin"/GOGO.DLL "$winbin"/VBMP3.DLL "$work/win/"
printf '[MAIN]\r\nONAJI=1\r\nMOTODEL=0\r\nSLEEP=0\r\nWAIT=0\r\n' >"$work/win/main.ini"
printf '[MAIN]\nONAJI=1\nMOTODEL=0\nSLEEP=0\nWAIT=0\n' >"$work/linux.ini"

echo "making $files WAV files of $seconds s..."
for i in $(seq -w 1 "$files"); do
  f=$((200 + 10#$i * 17))
  sox -n -r 44100 -c 2 -b 16 "$work/src/take$i.wav" synth "$seconds" \
    sine "$f" sine "$((f * 5 / 4))" pinknoise tremolo 3 40 gain -9 2>/dev/null
  lame --quiet -b 128 "$work/src/take$i.wav" "$work/src/song$i.mp3"
done

best() { printf '%s\n' "$@" | sort -g | head -n 1; }

# One timed run of a program over a set of fresh copies; prints "cpu wall" in seconds.
timed() {
  /usr/bin/time -f '%U %S %e' -o "$work/time" "$@" >/dev/null 2>&1 </dev/null || true
  awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' "$work/time"
}
run_linux() {  # kind
  rm -rf "$work/l" && mkdir "$work/l" && cp "$work/src/"*."$1" "$work/l/"
  TOVANEK_INI="$work/linux.ini" TOVANEK_RENDERER=headless timed "$linux" "$work/l/"*."$1"
}
run_windows() {  # kind
  rm -rf "$work/w" && mkdir "$work/w" && cp "$work/src/"*."$1" "$work/w/"
  local args=() f
  for f in "$work/w/"*."$1"; do args+=("Z:${f//\//\\}"); done
  (cd "$work/win" && timed wine Tovanek.exe "${args[@]}")
}

for kind in wav mp3; do
  lc=() lw=() wc=() ww=()
  for _ in $(seq "$rounds"); do
    read -r c w < <(run_linux "$kind")
    lc+=("$c") lw+=("$w")
    read -r c w < <(run_windows "$kind")
    wc+=("$c") ww+=("$w")
  done
  label=$([ "$kind" = wav ] && echo encode || echo decode)
  l=$(best "${lc[@]}") w=$(best "${wc[@]}")
  printf '%s %d x %ds, processor: Linux %.2f s, Windows under Wine %.2f s, ratio %.2f\n' \
    "$label" "$files" "$seconds" "$l" "$w" "$(echo "$l / $w" | bc -l)"
  l=$(best "${lw[@]}") w=$(best "${ww[@]}")
  printf '%s %d x %ds, wall:      Linux %.2f s, Windows under Wine %.2f s, ratio %.2f\n' \
    "$label" "$files" "$seconds" "$l" "$w" "$(echo "$l / $w" | bc -l)"
done
