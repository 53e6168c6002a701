# Sourced by the install tests: a temporary folder $tmp that another user can reach, and
# the name $user and home $home of a throwaway ordinary user (made by the test with
# useradd), both removed at exit; $SUDO for what needs root; fail MESSAGE.
# Usage: . throwaway_user.sh KIND (part of the folder's and the user's names).
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tovanek-$1-XXXXXX")
chmod 755 "$tmp"  # the other user reaches what is installed and their home through it
user=tvk-$1-$$
home=$tmp/home
cleanup() {
  if id "$user" >/dev/null 2>&1; then $SUDO userdel "$user" || true; fi
  $SUDO rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
