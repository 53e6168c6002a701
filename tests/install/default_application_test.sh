#!/bin/sh
# The application entry that an install writes leaves the user's player the default
# application for MP3 and WAV files. A private set of XDG folders: the install's data
# folder first (as /usr/local/share comes before /usr/share), then a system folder with a
# player entry for both types and the MIME database; no configuration but the user's.
# Usage: default_application_test.sh BUILD_DIR
set -eu
build=$1
for tool in gio xdg-mime update-desktop-database desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tovanek-entry-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

cmake -DCMAKE_INSTALL_PREFIX="$prefix" -P "$build/resources/InstallDesktopEntry.cmake" >/dev/null
entry=$prefix/share/applications/tovanek.desktop
desktop-file-validate "$entry"
update-desktop-database "$prefix/share/applications"  # as the package tools do

mkdir -p "$tmp/system/applications" "$tmp/home"
ln -s /usr/share/mime "$tmp/system/mime"
printf '[Desktop Entry]\nType=Application\nName=Player\nExec=true %%F\nMimeType=audio/mpeg;audio/x-wav;\n' \
  >"$tmp/system/applications/player.desktop"
update-desktop-database "$tmp/system/applications"

export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/data" XDG_CONFIG_HOME="$tmp/home/config"
export XDG_DATA_DIRS="$prefix/share:$tmp/system" XDG_CONFIG_DIRS="$tmp/etc" LC_ALL=C
unset XDG_CURRENT_DESKTOP
status=0
for type in audio/mpeg audio/x-wav; do
  by_gio=$(gio mime "$type" | sed -n '1s/^Default application for .*: //p')
  by_xdg=$(xdg-mime query default "$type")
  echo "$type: gio '$by_gio', xdg-mime '$by_xdg'"
  [ "$by_gio" = player.desktop ] && [ "$by_xdg" = player.desktop ] || status=1
done
[ $status -eq 0 ] || { echo "FAIL: the installed entry took over a type"; cat "$entry"; }
exit $status
