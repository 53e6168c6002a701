#!/usr/bin/env bash
# Builds the Debian package dist/tovanek_<version>_<arch>.deb from this tree and checks
# it with lintian (no error allowed) and appstreamcli.
#
# The package holds what `cmake --install` puts under /usr, built with Debian's build
# flags: the program and its two libraries in /usr/lib/tovanek (found through the
# program's RUNPATH, $ORIGIN) with main.ini, help.html and the icons it uses, the link
# /usr/bin/tovanek, the application entry, the hicolor icons, the AppStream metadata,
# the manual page tovanek(1), and /usr/share/doc/tovanek (copyright, changelog).
# Depends comes from dpkg-shlibdeps over the binaries.
#
# Environment: TOVANEK_JOBS (parallel build jobs, default all cores), TOVANEK_MAINTAINER
# ("Name <address>", default the git identity of this tree), SOURCE_DATE_EPOCH (default
# the last commit's time; the package's dates come from it).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TOVANEK_JOBS:-$(nproc)}

# What the build needs, and the packaging tools on top.
bash scripts/install-deps.sh dpkg-dev lintian appstream man-db

version=$(sed -n 's/^project(Tovanek VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
maintainer=${TOVANEK_MAINTAINER:-"$(git config user.name) <$(git config user.email)>"}
build=build-deb
# The staging folder where dpkg-shlibdeps expects a package's files: debian/<package> of
# a source tree (a bare one), so that it knows the package's own libraries.
srctree=$build/package
stage=$srctree/debian/tovanek
deb=dist/tovanek_${version}_${arch}.deb

# Debian's flags, with every hardening option (given on each run: CMake reads the
# environment's only when it makes its cache).
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DTOVANEK_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib \
  -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build "$build" -j"$jobs"

rm -rf "$srctree"
DESTDIR=$PWD/$stage cmake --install "$build" --strip >/dev/null
# As dh_strip leaves them: without the compiler's notes either.
strip --remove-section=.comment --remove-section=.note \
  "$stage"/usr/lib/tovanek/{tovanek,libgogo.so,libvbmp3.so}
chmod 0644 "$stage"/usr/lib/tovanek/*.so  # shared libraries are not programs
mkdir -p "$stage/DEBIAN"
gzip -9n "$stage/usr/share/man/man1/tovanek.1"

doc=$stage/usr/share/doc/tovanek
mkdir -p "$doc"
cat >"$doc/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Tovanek
Comment: The program uses LAME (libmp3lame) and mpg123 (libmpg123) from their own
 Debian packages, whose copyright files give their terms.

Files: *
Copyright: $(date -u -d "@$SOURCE_DATE_EPOCH" +%Y) Tovanek developers
License: Tovanek
 The Tovanek developers have not published terms for copying or changing
 this software yet.
EOF
date=$(date -u -R -d "@$SOURCE_DATE_EPOCH")
printf 'tovanek (%s) unstable; urgency=medium\n\n  * Tovanek %s, packaged from its own source tree.\n\n -- %s  %s\n' \
  "$version" "$version" "$maintainer" "$date" | gzip -9n >"$doc/changelog.gz"

# Depends from the binaries' libraries (the package's own two are found in its folder).
printf 'Source: tovanek\n\nPackage: tovanek\nArchitecture: any\n' >"$srctree/debian/control"
depends=$(cd "$srctree" && dpkg-shlibdeps -O -ldebian/tovanek/usr/lib/tovanek \
  debian/tovanek/usr/lib/tovanek/{tovanek,libgogo.so,libvbmp3.so} |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package-deb.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

cat >"$stage/DEBIAN/control" <<EOF
Package: tovanek
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Section: sound
Priority: optional
Description: batch converter from WAV to MP3 and from MP3 to WAV
 Tovanek converts audio files in batches: every WAV file it is given becomes
 an MP3 file, and every MP3 file a WAV file, beside the source or in a chosen
 folder. Files arrive on its command line, dropped on its desktop launcher or
 sent from the file manager's Send To menu (Thunar, GNOME Files, Nemo, Caja,
 Dolphin); the program makes these launchers itself. A small GTK window shows
 the progress; without a display the batch runs on the terminal.
 .
 Encoding uses LAME (libmp3lame), decoding mpg123 (libmpg123). The interface
 is Japanese.
EOF
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
find "$stage" -depth -newermt "@$SOURCE_DATE_EPOCH" -print0 |
  xargs -0r touch --no-dereference --date="@$SOURCE_DATE_EPOCH"

mkdir -p dist
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "built $deb"

# The checks a Debian upload gets: lintian (errors fail the build, the rest is shown),
# and the AppStream metadata together with the application entry it names.
lintian --fail-on error --display-level '>=info' "$deb"
appstreamcli validate-tree --no-net "$stage"
desktop-file-validate "$stage/usr/share/applications/tovanek.desktop"
echo "package-deb.sh: $deb passed lintian and appstreamcli"
