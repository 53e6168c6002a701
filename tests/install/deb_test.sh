#!/usr/bin/env bash
# The Debian package as a user gets it: installed by dpkg into a throwaway root, the
# installed program run by an ordinary user, without a display, on a WAV in their home,
# then the package purged, after which nothing of it is left in that root.
# Usage: deb_test.sh PACKAGE.deb. Needs dpkg, and root (or sudo) for dpkg and to add
# the user, who is removed again at the end.
set -euo pipefail
deb=$(realpath "$1")
if ! command -v dpkg >/dev/null; then echo "SKIP: dpkg is not installed"; exit 0; fi
. "$(dirname "$0")/throwaway_user.sh" deb
root=$tmp/root

# An empty system for dpkg: its database and nothing else. The package's dependencies
# are the host's own libraries, which the program uses from there.
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
$SUDO dpkg --root="$root" --force-depends -i "$deb"
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Abbrev}' tovanek)" = "ii " ] ||
  fail "the package is not installed"
for f in usr/bin/tovanek usr/lib/tovanek/tovanek usr/lib/tovanek/libgogo.so \
         usr/lib/tovanek/libvbmp3.so usr/lib/tovanek/help.html usr/lib/tovanek/main.ini \
         usr/share/applications/tovanek.desktop usr/share/man/man1/tovanek.1.gz \
         usr/share/metainfo/io.github.tovanek.Tovanek.metainfo.xml \
         usr/share/doc/tovanek/copyright usr/share/icons/hicolor/scalable/apps/tovanek.svg \
         usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/tovanek.png; do
  [ -e "$root/$f" ] || fail "/$f is not in the package"
done
before=$(cd "$root/usr" && find . -printf '%p %s %T@\n' | sort)

$SUDO useradd -M -d "$home" -s /usr/sbin/nologin -U "$user"
mkdir -p "$home/music"
sox -n -r 44100 -c 2 -b 16 "$home/music/take 1 曲.wav" synth 1 sine 440
$SUDO chown -R "$user:" "$home"
echo "-- a WAV converted by $user with the installed program, no display"
(cd "$home" && $SUDO runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin \
  LANG=C.UTF-8 "$root/usr/bin/tovanek" "$home/music/take 1 曲.wav" </dev/null)
mp3="$home/music/take 1 曲.mp3"
[ -s "$mp3" ] || fail "no MP3 beside the WAV"
mpg123 -q -t "$mp3" || fail "the MP3 does not decode"
after=$(cd "$root/usr" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the run changed the installed files"

$SUDO dpkg --root="$root" --purge tovanek
left=$(cd "$root" && find . -mindepth 1 -path ./var -prune -o -print)
[ -z "$left" ] || fail "left after the purge: $left"
left=$(find "$root/var/lib/dpkg" -name 'tovanek*')
[ -z "$left" ] || fail "dpkg still knows the package: $left"
echo "package test passed"
