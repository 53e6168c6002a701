#!/usr/bin/env bash
# What the 32-bit Windows build needs on Debian 12, installed or built when missing:
#   - the MinGW-w64 cross compilers (posix thread model), Wine with the i386 architecture,
#     the Japanese locale and fonts for the tests;
#   - LAME 3.100 and mpg123 1.31 cross-built as static libraries from Debian's own source
#     packages (Debian's patches included) into a prefix outside the work tree, LAME in
#     three copies (below).
# Safe to run again: every step is skipped when its result is already there.
# Prints the folder of GOGO.DLL's LAME builds on its second-to-last line and the prefix of
# the cross-built libraries on its last line.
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
  mpg123 ffmpeg lame python3 nasm)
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

# Japanese locale: Wine takes its ANSI code page (932) from it.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  log "generating ja_JP.UTF-8"
  $SUDO sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >&2
fi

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

# LAME: static copies of Debian's sources, each installed with the lame.exe of the same
# build (the reference of the tests that force each of GOGO.DLL's paths, and the
# benchmark's peers).
#   plain  x87 floating point, no assembly: the benchmark's "x87 lame.exe".
#   x87    GOGO.DLL's copy for every processor Windows 7 runs on: x87 floating point, and
#          --enable-nasm, so that LAME checks the processor at run time and uses its nasm
#          routines (choose_table with MMX, the FFT with 3DNow! or SSE) as far as
#          lame_set_asm_optimizations allows them.
#   sse2   GOGO.DLL's copy for processors with SSE2, chosen when SSE is allowed: the same
#          compiled for SSE2 (-msse2 -mfpmath=sse, which also turns on LAME's SSE
#          intrinsics), with the same nasm routines.
# The folder's name is a key over this recipe, the source package, the compiler and
# nasm: a changed build goes to a new folder and never reuses an older one.
lame_copies=(
  "plain||-O2"
  "x87|--enable-nasm|-O2"
  "sse2|--enable-nasm|-O2 -msse2 -mfpmath=sse"
)
build_lame_copy() {  # source folder, destination, configure option, CFLAGS
  local work="$2.build" part="$2.part"
  rm -rf "$work" "$part" && mkdir -p "$work" && cp -r "$1/." "$work/"
  (
    cd "$work"
    make distclean >/dev/null 2>&1 || true
    ./configure --host=$HOST --prefix="$part" --enable-static --disable-shared $3 \
      --disable-gtktest --disable-decoder CC=$HOST-gcc-posix \
      CFLAGS="$4" LDFLAGS="-static" >"$2.configure.log" 2>&1
    if [ "$3" = --enable-nasm ]; then grep -q '^#define HAVE_NASM 1' config.h; fi
    make -j"$jobs" >"$2.make.log" 2>&1
    make install >>"$2.make.log" 2>&1
  )
  rm -rf "$work" "$2"
  # Put in place only when complete, so that a broken build is never used.
  mv "$part" "$2"
}
ensure_deb_src
(cd "$DEPS/src" && { ls -d lame-3.100*/ >/dev/null 2>&1 || apt-get source lame >&2; })
src=$(ls -d "$DEPS"/src/lame-3.100*/ | head -n 1)
lame_key=$(
  {
    declare -f build_lame_copy
    printf '%s\n' "${lame_copies[@]}"
    head -n 1 "$src/debian/changelog"
    $HOST-gcc-posix --version | head -n 1
    nasm -v
  } | sha256sum | cut -c 1-12
)
LAME_DIR=$PREFIX/lame-$lame_key
for copy in "${lame_copies[@]}"; do
  IFS='|' read -r name option cflags <<<"$copy"
  if [ ! -f "$LAME_DIR/$name/bin/lame.exe" ]; then
    log "cross-building LAME ($name) into $LAME_DIR"
    mkdir -p "$LAME_DIR"
    build_lame_copy "$src" "$LAME_DIR/$name" "$option" "$cflags"
  fi
done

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

echo "$LAME_DIR"
echo "$PREFIX"
