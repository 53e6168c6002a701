#!/usr/bin/env bash
# Runs the window tests of the Windows build under Wine on a virtual X display of their
# own, with a window manager (frames and captions as a desktop has them):
#   run-ui-tests.sh <win32_ui_tests.exe> <artefact folder> [gtest options...]
# The test program asks for a screenshot by writing <name>.req into the artefact folder;
# this script answers with <name>.png of the whole screen (ImageMagick's import).
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
. "$here/../../scripts/wine-env.sh"
exe=$1
shots=$2
shift 2
mkdir -p "$shots"
rm -f "$shots"/*.req "$shots"/*.png
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: the first free number, as Xvfb reports it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

wine_env_prepare
shotsWin="Z:${shots//\//\\}"
(
  while :; do
    for req in "$shots"/*.req; do
      [ -e "$req" ] || continue
      name=$(basename "$req" .req)
      import -window root "$work/$name.png" && mv "$work/$name.png" "$shots/$name.png"
      rm -f "$req"
    done
    sleep 0.2
  done
) &
pids+=($!)

TOVANEK_UI_SHOTS=$shotsWin wine "$exe" "$@"
