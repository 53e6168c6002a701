#!/usr/bin/env bash
# The Windows program under Wine against the Linux program, on the same files:
#   encode: 20 WAV files of 30 s, all given to one run of each program;
#   decode: the same 20 MP3 files (made once by lame) back to WAV by each program.
# Prints the processor times (user + system, the conversions' own work) and the wall
# times, with their ratios (Linux / Windows: 1.0 is as fast, below is slower). Wine adds
# little to pure computation, so a processor-time ratio far from 1 points at a fault of
# the Windows build, unless the peer tools built from the same sources with the same
# flags lose as much: the Windows side also runs the mpg123 and lame command-line programs
# cross-built from Debian's sources (mpg123.exe from the libraries' build; lame.exe, the
# plain x87 build of scripts/win32-deps.sh) against their Linux packages, and against
# Tovanek.exe. The wall times depend on the load: both encoder workers run at idle
# priority, which Linux honours and Wine does not. The best of ROUNDS runs counts
# (default 3).
# Then GOGO.DLL's LAME paths: Tovanek.exe with the SSE2 build (the default on a processor
# with SSE2), with the x87 build and LAME's nasm routines (TOVANEK_GOGO_UNITS=0x2f, as on a
# processor without SSE2) and with the x87 build alone (0x1), beside the lame.exe of each
# of those builds, every one against the plain x87 lame.exe: the medians of PATH_ROUNDS
# runs (default 5), taken in turns so that a change of load meets every program alike.
# Not a test.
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

# The peers on Windows: the same sources, the same compiler and flags as the libraries;
# the LAME builds are those of GOGO.DLL's build folder (scripts/win32-deps.sh).
deps="${TOVANEK_WIN32_DEPS:-/var/tmp/tovanek-win32-deps}"
peer_mpg123="$deps/i686-w64-mingw32/bin/mpg123.exe"
lamedir=$(sed -n 's/^TOVANEK_WIN32_LAME_DIR:[A-Z]*=//p' "$winbin/../CMakeCache.txt" 2>/dev/null || true)
[ -f "$peer_mpg123" ] && cp "$peer_mpg123" "$work/win/"
for build in plain x87 sse2; do
  if [ -n "$lamedir" ] && [ -f "$lamedir/$build/bin/lame.exe" ]; then
    cp "$lamedir/$build/bin/lame.exe" "$work/win/lame-$build.exe"
  else
    echo "no lame.exe of the $build build (TOVANEK_WIN32_LAME_DIR in build-win32)" >&2
  fi
done
[ -f "$work/win/lame-plain.exe" ] && cp "$work/win/lame-plain.exe" "$work/win/lame.exe"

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
run_windows() {  # kind [TOVANEK_GOGO_UNITS]
  rm -rf "$work/w" && mkdir "$work/w" && cp "$work/src/"*."$1" "$work/w/"
  local args=() f
  for f in "$work/w/"*."$1"; do args+=("Z:${f//\//\\}"); done
  if [ -n "${2:-}" ]; then
    (cd "$work/win" && TOVANEK_GOGO_UNITS="$2" timed wine Tovanek.exe "${args[@]}")
  else
    (cd "$work/win" && timed wine Tovanek.exe "${args[@]}")
  fi
}
# One lame.exe over the WAV files, one process per file; prints "cpu wall".
run_lame_exe() {  # exe
  rm -rf "$work/p" && mkdir "$work/p" && cp "$work/src/"*.wav "$work/p/"
  local f win=()
  for f in "$work/p/"*.wav; do
    win+=("wine $1 --quiet -b 128 'Z:${f//\//\\}' 'Z:${f//\//\\}.w.mp3'")
  done
  (cd "$work/win" && timed bash -c "$(printf '%s; ' "${win[@]}")")
}

# The peer command-line programs over the same files, one process per file as a user
# would run them; prints "cpu wall" of the Linux package's and then of the Windows build's.
run_peers() {  # kind
  rm -rf "$work/p" && mkdir "$work/p" && cp "$work/src/"*."$1" "$work/p/"
  local f lin=() win=()
  for f in "$work/p/"*."$1"; do
    if [ "$1" = wav ]; then
      lin+=("lame --quiet -b 128 '$f' '$f.l.mp3'")
      win+=("wine lame.exe --quiet -b 128 'Z:${f//\//\\}' 'Z:${f//\//\\}.w.mp3'")
    else
      lin+=("mpg123 -q -w '$f.l.wav' '$f'")
      win+=("wine mpg123.exe -q -w 'Z:${f//\//\\}.w.wav' 'Z:${f//\//\\}'")
    fi
  done
  timed bash -c "$(printf '%s; ' "${lin[@]}")"
  (cd "$work/win" && timed bash -c "$(printf '%s; ' "${win[@]}")")
}
has_peer() {  # kind
  if [ "$1" = wav ]; then [ -f "$work/win/lame.exe" ]; else [ -f "$work/win/mpg123.exe" ]; fi
}

for kind in wav mp3; do
  lc=() lw=() wc=() ww=() plc=() pwc=()
  for _ in $(seq "$rounds"); do
    read -r c w < <(run_linux "$kind")
    lc+=("$c") lw+=("$w")
    read -r c w < <(run_windows "$kind")
    wc+=("$c") ww+=("$w")
    if has_peer "$kind"; then
      { read -r c _ && plc+=("$c") && read -r c _ && pwc+=("$c"); } < <(run_peers "$kind")
    fi
  done
  label=$([ "$kind" = wav ] && echo encode || echo decode)
  l=$(best "${lc[@]}") w=$(best "${wc[@]}")
  printf '%s %d x %ds, processor: Linux %.2f s, Windows under Wine %.2f s, ratio %.2f\n' \
    "$label" "$files" "$seconds" "$l" "$w" "$(echo "$l / $w" | bc -l)"
  l=$(best "${lw[@]}") w=$(best "${ww[@]}")
  printf '%s %d x %ds, wall:      Linux %.2f s, Windows under Wine %.2f s, ratio %.2f\n' \
    "$label" "$files" "$seconds" "$l" "$w" "$(echo "$l / $w" | bc -l)"
  if [ ${#pwc[@]} -gt 0 ]; then
    peer=$([ "$kind" = wav ] && echo lame || echo mpg123)
    l=$(best "${plc[@]}") p=$(best "${pwc[@]}") w=$(best "${wc[@]}")
    printf '%s peer %s, processor: Linux %.2f s, Windows under Wine %.2f s, ratio %.2f\n' \
      "$label" "$peer" "$l" "$p" "$(echo "$l / $p" | bc -l)"
    printf '%s on Windows, processor: %s.exe %.2f s, Tovanek.exe %.2f s, ratio %.2f\n' \
      "$label" "$peer" "$p" "$w" "$(echo "$p / $w" | bc -l)"
  fi
done

# GOGO.DLL's LAME paths against the plain x87 lame.exe, in turns.
[ -f "$work/win/lame-plain.exe" ] || exit 0
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
path_rounds="${PATH_ROUNDS:-5}"
runs=("lame.exe plain x87|lame lame-plain.exe"
  "lame.exe x87 + nasm|lame lame-x87.exe"
  "lame.exe SSE2|lame lame-sse2.exe"
  "Tovanek.exe SSE2 build (default)|tovanek"
  "Tovanek.exe x87 build + nasm (0x2f)|tovanek 0x2f"
  "Tovanek.exe x87 build alone (0x1)|tovanek 0x1")
declare -A pc pw
for _ in $(seq "$path_rounds"); do
  for r in "${runs[@]}"; do
    label=${r%%|*}
    read -r how arg <<<"${r#*|}"
    [ "$how" = lame ] && [ ! -f "$work/win/$arg" ] && continue
    if [ "$how" = lame ]; then
      read -r c w < <(run_lame_exe "$arg")
    else
      read -r c w < <(run_windows wav "${arg:-}")
    fi
    pc[$label]+="$c " pw[$label]+="$w "
  done
done
# shellcheck disable=SC2086
base_c=$(median ${pc["lame.exe plain x87"]}) base_w=$(median ${pw["lame.exe plain x87"]})
echo "encode paths, medians of $path_rounds (ratio: plain x87 lame.exe / this; above 1 is faster):"
for r in "${runs[@]}"; do
  label=${r%%|*}
  [ -n "${pc[$label]:-}" ] || continue
  # shellcheck disable=SC2086
  c=$(median ${pc[$label]}) w=$(median ${pw[$label]})
  printf '  %-40s processor %6.2f s (%.2f), wall %6.2f s (%.2f)\n' "$label" "$c" \
    "$(echo "$base_c / $c" | bc -l)" "$w" "$(echo "$base_w / $w" | bc -l)"
done
