#!/usr/bin/env bash
# Runs a Windows program under Wine in Tovanek's test environment (scripts/wine-env.sh):
#   scripts/wine-run.sh program.exe [arguments...]
# TOVANEK_WINE_LANG=en runs it in the English prefix (code page 1252).
# The test runner's emulator for the Windows build. Exit code: the program's.
set -euo pipefail
. "$(dirname "$(readlink -f "$0")")/wine-env.sh"
[ -f "$WINEPREFIX/$TOVANEK_WINE_READY" ] || wine_env_prepare
exec wine "$@"
