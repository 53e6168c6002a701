#!/usr/bin/env bash
# Writes small MP3 files of each kind the decoder takes into <folder>, as fuzzing seeds:
# MPEG-1, 2 and 2.5, mono and stereo, CBR with and without the info frame, VBR, free
# format, ID3v2 and ID3v1 tags.
#   tests/libs/vbmp3/fuzz/make-seeds.sh <folder>
set -euo pipefail
out=${1:?usage: make-seeds.sh <folder>}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tone() { sox -q -n -r "$1" -c "$2" -b 16 "$tmp/t.wav" synth 0.15 sine 440 sine 660; }
mp3() { lame --quiet "${@:2}" "$tmp/t.wav" "$out/$1.mp3"; }
tone 44100 2; mp3 cbr128 -b 128; mp3 noinfo -b 64 -t; mp3 vbr -V 6
mp3 tagged -b 96 --add-id3v2 --tt Title --ta Artist --id3v1-only --tt x 2>/dev/null || mp3 tagged -b 96 --tt Title
mp3 freeformat --freeformat -b 200 2>/dev/null || true
tone 22050 1; mp3 mpeg2mono -b 32
tone 8000 1; mp3 mpeg25 -b 8
tone 48000 1; mp3 mono48k -b 48 -m m
