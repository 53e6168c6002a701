# Sourced: the environment in which Tovanek's Windows programs run under Wine.
# A 32-bit prefix in a Japanese locale (ANSI code page 932), kept with its own HOME out of
# /root and out of the work tree, no crash dialog, Japanese fonts for the system's names,
# and names that begin with "." as Windows sees them (not hidden for that alone).
# TOVANEK_WINE_LANG=en picks a second prefix of its own in an English locale (code page
# 1252), where the program must show the same Japanese texts and take the same names.
#   wine_env_prepare   creates the prefix when it is missing (about 15 s the first time)
#   wine_env_start     persistent wineservers of both prefixes, with Wine's services
#                      already running
#   wine_env_stop      ends those servers
TOVANEK_WINE_ROOT=${TOVANEK_WINE_ROOT:-${TMPDIR:-/var/tmp}/tovanek-wine-$(id -u)}
export HOME=$TOVANEK_WINE_ROOT/home
export WINEARCH=win32
export WINEDEBUG=${TOVANEK_WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset LC_ALL LC_CTYPE LC_MESSAGES
# Marks a prefix that has everything below (a newer mark makes older prefixes anew).
TOVANEK_WINE_READY=.tovanek-ready-2

# Sets the locale and the prefix of a language: ja (the default) or en.
wine_env_use() {
  case $1 in
    en)
      export LANG=en_US.UTF-8
      export WINEPREFIX=$TOVANEK_WINE_ROOT/prefix-en
      ;;
    *)
      export LANG=ja_JP.UTF-8
      export WINEPREFIX=$TOVANEK_WINE_ROOT/prefix
      ;;
  esac
}
wine_env_use "${TOVANEK_WINE_LANG:-ja}"

wine_env_prepare() {
  mkdir -p "$HOME" "$TOVANEK_WINE_ROOT"
  (
    flock 9
    [ -f "$WINEPREFIX/$TOVANEK_WINE_READY" ] && exit 0
    wineboot -i >/dev/null 2>&1 || true
    local reg='HKCU\Software\Wine'
    wine reg add "$reg\\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    # Wine hides every name that begins with "."; Windows hides only what has the
    # attribute.
    wine reg add "$reg" /v ShowDotFiles /t REG_SZ /d Y /f >/dev/null 2>&1
    local f
    for f in "MS UI Gothic" "MS Gothic" "ＭＳ ゴシック"; do
      wine reg add "$reg\\Fonts\\Replacements" /v "$f" /t REG_SZ /d IPAGothic /f >/dev/null 2>&1
    done
    for f in "MS PGothic" "ＭＳ Ｐゴシック"; do
      wine reg add "$reg\\Fonts\\Replacements" /v "$f" /t REG_SZ /d IPAPGothic /f >/dev/null 2>&1
    done
    wineserver -w
    touch "$WINEPREFIX/$TOVANEK_WINE_READY"
  ) 9>"$TOVANEK_WINE_ROOT/.lock"
}

wine_env_start() {
  local lang
  for lang in en ja; do
    (
      wine_env_use $lang
      wine_env_prepare
      wineserver -p 2>/dev/null || true  # already running is fine
      # Wine's background services start with the first program; started here with
      # their output sent away, they never hold a test runner's output pipe open.
      wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    )
  done
}

wine_env_stop() {
  local lang
  for lang in en ja; do
    (wine_env_use $lang && wineserver -k 2>/dev/null) || true
  done
}
