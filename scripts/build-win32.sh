#!/usr/bin/env bash
# Builds the 32-bit Windows program into build-win32/: installs what is missing, cross-
# builds the copies of LAME and mpg123 (scripts/win32-deps.sh, cached outside the work
# tree), then configures and builds with the MinGW-w64 toolchain file. Extra arguments go
# to the build step (for example --target Tovanek).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TOVANEK_JOBS:-$(nproc)}

deps=$(bash scripts/win32-deps.sh)
lame_dir=$(tail -n 2 <<<"$deps" | head -n 1)
prefix=$(tail -n 1 <<<"$deps")

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DTOVANEK_WIN32_DEPS_PREFIX="$prefix" -DTOVANEK_WIN32_LAME_DIR="$lame_dir" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOVANEK_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build build-win32 -j"$jobs" "$@"
