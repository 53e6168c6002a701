#!/usr/bin/env bash
# What the 32-bit Windows build needs on Debian 12, installed or built when missing:
#   - the MinGW-w64 cross compilers (posix thread model), Wine with the i386 architecture,
#     the Japanese and English locales and the Japanese fonts for the tests;
#   - LAME 3.100 and mpg123 1.31 cross-built as static libraries from Debian's own source
#     packages (Debian's patches included) into a prefix outside the work tree.
# Safe to run again: every step is skipped when its result is already there.
# Prints the prefix of the cross-built libraries on its last line.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

DEPS=${TOVANEK_WIN32_DEPS:-/var/tmp/tovanek-win32-deps}
PREFIX=$DEPS/i686-w64-mingw32
HOST=i686-w64-mingw32
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

log() { printf '[win32-deps] %s\n' "$*" >&2; }

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

pkgs=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32 wine64 dpkg-dev locales fonts-ipafont-gothic make cmake xvfb xauth
  mpg123 ffmpeg lame python3)
missing=()
for p in "${pkgs[@]}"; do installed "$p" || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# The Japanese locale gives Wine its ANSI code page 932, the English one 1252 (the tests
# run the program on both kinds of system).
for loc in ja_JP en_US; do
  if ! locale -a 2>/dev/null | grep -qix "$loc.utf8"; then
    log "generating $loc.UTF-8"
    $SUDO sed -i "s/^# *\($loc.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$loc.UTF-8 UTF-8" /etc/locale.gen || echo "$loc.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >&2
  fi
done

# Source entries, so that apt-get source finds Debian's packages.
ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  log "adding deb-src entries"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # The deb822 form of Debian 12's images.
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $SUDO tee /etc/apt/sources.list.d/tovanek-deb-src.sources >/dev/null
  else
    # The one-line form of an installer's or debootstrap's sources.list.
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      if [ -f "$f" ]; then sed -n 's/^deb \(.*\)$/deb-src \1/p' "$f"; fi
    done | $SUDO tee /etc/apt/sources.list.d/tovanek-deb-src.list >/dev/null
  fi
  $SUDO apt-get update -qq
}

jobs=$(nproc)
mkdir -p "$DEPS/src" "$PREFIX"

if [ ! -f "$PREFIX/lib/libmp3lame.a" ]; then
  ensure_deb_src
  (
    cd "$DEPS/src"
    ls -d lame-3.100*/ >/dev/null 2>&1 || apt-get source lame >&2
    cd lame-3.100*/
    log "cross-building LAME"
    # x87 floating point, so that it runs on every processor Windows 7 runs on.
    # CFLAGS="-O2 -msse -mfpmath=sse" encodes about 1.4 times as fast (measured with
    # bench/win32) but needs a processor with SSE.
    ./configure --host=$HOST --prefix="$PREFIX" --enable-static --disable-shared \
      --disable-frontend --disable-gtktest --disable-decoder CC=$HOST-gcc-posix \
      CFLAGS="-O2" >"$DEPS/lame-configure.log" 2>&1
    make -j"$jobs" >"$DEPS/lame-make.log" 2>&1
    make install >>"$DEPS/lame-make.log" 2>&1
  )
fi

if [ ! -f "$PREFIX/lib/libmpg123.a" ]; then
  ensure_deb_src
  (
    cd "$DEPS/src"
    if ! ls -d mpg123-1.31*/ >/dev/null 2>&1; then
      # One signature file of this package is missing from the archive, so apt-get
      # source stops before unpacking; the checksums of the .dsc are still checked.
      apt-get source --download-only mpg123 >&2 || true
      dpkg-source --no-check -x mpg123_*.dsc >&2
    fi
    cd mpg123-1.31*/
    log "cross-building mpg123"
    ./configure --host=$HOST --prefix="$PREFIX" --enable-static --disable-shared \
      --with-cpu=x86 --with-audio=dummy --enable-modules=no --enable-network=no \
      CC=$HOST-gcc-posix \
      CFLAGS="-O2" >"$DEPS/mpg123-configure.log" 2>&1
    make -j"$jobs" >"$DEPS/mpg123-make.log" 2>&1
    make install >>"$DEPS/mpg123-make.log" 2>&1
  )
fi

# LAME's makefiles do not install the pkg-config file that Debian's patch adds.
if [ ! -f "$PREFIX/lib/pkgconfig/lame.pc" ]; then
  mkdir -p "$PREFIX/lib/pkgconfig"
  cat >"$PREFIX/lib/pkgconfig/lame.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: lame
Description: MP3 encoding library (static, i686-w64-mingw32)
Version: 3.100
Libs: -L\${libdir} -lmp3lame
Cflags: -I\${includedir}
PC
fi

echo "$PREFIX"
