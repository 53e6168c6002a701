#!/usr/bin/env bash
# The Windows program as its installer leaves it under Program Files, used by someone who
# cannot write there: the install folder belongs to root, as an administrator's install
# belongs to the administrators, and a throwaway user with a Wine prefix of their own
# runs the program. Its settings then live in that user's %APPDATA%\Tovanek\main.ini and
# its shortcut buttons work; nothing is written into the install.
#   installed_test.sh <Tovanek-...-setup.exe> <win32_ui_tests.exe>
# Needs root (to add the user, who is removed at the end), Xvfb and openbox; exits 77
# (skipped) without them.
set -euo pipefail
setup=$(readlink -f "$1")
uitests=$(readlink -f "$2")
here=$(dirname "$(readlink -f "$0")")
scripts=$(cd "$here/../../scripts" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || { echo "needs root to add a user"; exit 77; }
for tool in Xvfb openbox useradd runuser wine; do
  command -v "$tool" >/dev/null || { echo "no $tool"; exit 77; }
done

tmp=$(mktemp -d "${TMPDIR:-/var/tmp}/tovanek-installed-XXXXXX")
chmod 755 "$tmp"
home=$tmp/home
user=tvk-wine-$$
as_user() {
  runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    TOVANEK_WINE_ROOT="$home/wine" "$@"
}
# Runs a script in the user's Wine environment (wine-env.sh), without a display; the
# arguments after the script are its $1, $2...
in_prefix() {
  local script=$1
  shift
  as_user bash -c ". '$scripts/wine-env.sh'; $script" _ "$@"
}
cleanup() {
  if id "$user" >/dev/null 2>&1; then
    in_prefix 'wineserver -k' 2>/dev/null || true
    userdel "$user" || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

useradd -M -d "$home" -s /usr/sbin/nologin -U "$user"
mkdir -p "$home/music"
sox -n -r 44100 -c 2 -b 16 "$home/music/한국어 take.wav" synth 1 sine 440
chown -R "$user:" "$home"

echo "-- the installer, run by $user, into Program Files"
in_prefix 'wine_env_prepare && wine "$1" /S && wineserver -w' "$setup"
prefix=$home/wine/prefix
install="$prefix/drive_c/Program Files/Tovanek"
[ -f "$install/Tovanek.exe" ] || fail "nothing installed in $install"
# The install is the administrators' from now on.
chown -R root:root "$install"
chmod -R u=rwX,go=rX "$install"
if as_user touch "$install/probe" 2>/dev/null; then fail "$user can write the install"; fi
before=$(cd "$install" && find . -printf '%p %s %T@\n' | sort)

echo "-- where the settings are, said without a display"
# (A program that waited for a window nobody can see would never end: it is given 2 minutes.)
said=$(in_prefix 'timeout 120 wine "C:\\Program Files\\Tovanek\\Tovanek.exe"' 2>&1 </dev/null || true)
echo "$said"
case "$said" in
  *"AppData\\Roaming\\Tovanek\\main.ini"*) ;;
  *) fail "the settings file is not in $user's %APPDATA%" ;;
esac

echo "-- a WAV converted by $user"
wav="Z:$(tr / '\\' <<<"$home")\\music\\한국어 take.wav"
in_prefix 'timeout 120 wine "C:\\Program Files\\Tovanek\\Tovanek.exe" "$1"' "$wav" </dev/null
[ -s "$home/music/한국어 take.mp3" ] || fail "no MP3 beside the source"

echo "-- the settings window: both shortcut buttons, then OK"
as_user env TOVANEK_UI_INSTALLED='C:\Program Files\Tovanek' \
  bash "$here/../win32ui/run-ui-tests.sh" "$uitests" "$home/shots" \
  --gtest_filter=WindowsUiTest.InstalledWhereTheUserCannotWrite

after=$(cd "$install" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the runs changed the install: $(diff <(echo "$before") <(echo "$after"))"
echo "installed test passed"
