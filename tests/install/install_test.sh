#!/usr/bin/env bash
# The README's install, as a user meets it: `cmake --install BUILD_DIR --prefix DIR`
# into a temporary prefix, then the installed program run by an ordinary user (not the
# one who built it), without a display, on a WAV in that user's folder. It converts with
# the settings of that user's configuration folder (~/.config/tovanek/main.ini, since the
# install's folder is not theirs to write), names that file as its settings file, and
# writes nothing into the install.
# Usage: install_test.sh BUILD_DIR. Needs root (or sudo) to add the user, who is removed
# again at the end.
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/throwaway_user.sh" install

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix"
for f in bin/tovanek lib/tovanek/tovanek lib/tovanek/libgogo.so lib/tovanek/libvbmp3.so \
         lib/tovanek/main.ini lib/tovanek/help.html share/applications/tovanek.desktop; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
if readelf -d "$prefix/lib/tovanek/tovanek" "$prefix/lib/tovanek/libvbmp3.so" | grep -F "$build"; then
  fail "an installed file still looks into the build tree"
fi
before=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)

$SUDO useradd -M -d "$home" -s /usr/sbin/nologin -U "$user"
mkdir -p "$home/music" "$home/converted" "$home/.config/tovanek"
sox -n -r 44100 -c 2 -b 16 "$home/music/take 1 曲.wav" synth 1 sine 440
printf '[MAIN]\nONAJI=0\nSAVEDIR=%s\nSLEEP=0\nWAIT=0\n' "$home/converted" \
  >"$home/.config/tovanek/main.ini"
$SUDO chown -R "$user:" "$home"
as_user() {
  (cd "$home" && $SUDO runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin \
    LANG=C.UTF-8 "$prefix/bin/tovanek" "$@" </dev/null)
}

echo "-- a WAV converted by $user, no display"
as_user "$home/music/take 1 曲.wav"
mp3="$home/converted/take 1 曲.mp3"  # where that user's settings put it
[ -s "$mp3" ] || fail "no MP3 in the folder that $user's settings name"
mpg123 -q -t "$mp3" || fail "the MP3 does not decode"
[ "$(stat -c %U "$mp3")" = "$user" ] || fail "the MP3 is not $user's"

echo "-- the settings file of $user"
said=$(as_user 2>&1 || true)
echo "$said"
case "$said" in
  *"$home/.config/tovanek/main.ini"*) ;;
  *) fail "the settings file is not in $user's configuration folder" ;;
esac
after=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the run changed the install: $(diff <(echo "$before") <(echo "$after"))"
echo "install test passed"
