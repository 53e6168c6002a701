#!/usr/bin/env bash
# Builds the 32-bit Windows program into build-win32/: installs what is missing, cross-
# builds LAME and mpg123 (scripts/win32-deps.sh, cached outside the work tree), then
# configures and builds with the MinGW-w64 toolchain file. Extra arguments go to the build
# step (for example --target Tovanek).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TOVANEK_JOBS:-$(nproc)}

prefix=$(bash scripts/win32-deps.sh | tail -n 1)

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DTOVANEK_WIN32_DEPS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOVANEK_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build build-win32 -j"$jobs" "$@"
