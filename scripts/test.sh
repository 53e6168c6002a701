#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build (then its
# install into a temporary prefix, run by another user, and the Debian package built,
# checked, installed into a throwaway root, run and purged), the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under
# ThreadSanitizer, bounded fuzzing runs of the WAV reader, the MP3 decoder and the
# settings file parser (TOVANEK_FUZZ_SECONDS each, 45 by default), then the 32-bit
# Windows build and its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh

step() { printf '\n==== %s ====\n' "$*"; }

step "formatting"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

step "build (RelWithDebInfo)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVANEK_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
step "tests"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600)
step "install into a temporary prefix, run by another user"
bash tests/install/install_test.sh build
step "Debian package: built, lintian, appstreamcli; installed into a throwaway root, run, purged"
bash scripts/package-deb.sh
version=$(sed -n 's/^project(Tovanek VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
bash tests/install/deb_test.sh "dist/tovanek_${version}_$(dpkg --print-architecture).deb"

step "build (ASan + UBSan)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOVANEK_SANITIZE="address;undefined" >/dev/null
cmake --build build-asan -j"$jobs"
step "tests under ASan + UBSan"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
# The sanitizers' dlopen interceptor loses the executable's RUNPATH ($ORIGIN), so the
# encoder library, loaded by its plain name, is found through the library path instead.
export LD_LIBRARY_PATH=$PWD/build-asan/bin${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
(cd build-asan && ctest --output-on-failure -j"$jobs" --timeout 900 -LE no-asan)
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS LD_LIBRARY_PATH

step "build (TSan, threaded parts)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DTOVANEK_SANITIZE=thread -DTOVANEK_GTK=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target tsan_tests
step "threaded tests under TSan"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
export LD_LIBRARY_PATH=$PWD/build-tsan/bin
(cd build-tsan && ctest --output-on-failure -j"$jobs" --timeout 900 -L threads)
unset TSAN_OPTIONS LD_LIBRARY_PATH

step "fuzzing the WAV reader"
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVANEK_GTK=OFF -DTOVANEK_TESTS=ON -DTOVANEK_FUZZ=ON >/dev/null
fuzz_seconds=${TOVANEK_FUZZ_SECONDS:-45}
bash tests/libs/gogo/fuzz/run.sh build-fuzz "$fuzz_seconds"
step "fuzzing the MP3 decoder"
bash tests/libs/vbmp3/fuzz/make-seeds.sh build-fuzz/vbmp3-seeds
bash tests/fuzz/run.sh build-fuzz vbmp3_decode_fuzz "$fuzz_seconds" \
  build-fuzz/vbmp3-seeds tests/libs/vbmp3/fuzz/regressions
step "fuzzing the settings file parser"
bash tests/fuzz/run.sh build-fuzz profile_fuzz "$fuzz_seconds" \
  resources tests/platform/fuzz/regressions

step "Windows build (MinGW-w64 cross build; installs what it needs)"
bash scripts/build-win32.sh
step "Windows tests under Wine"
(
  # Wine's own environment (prefix and HOME outside the work tree, Japanese locale) is
  # kept to this subshell.
  . scripts/wine-env.sh
  wine_env_start
  trap wine_env_stop EXIT
  cd build-win32 && ctest --output-on-failure -j"$jobs" --timeout 600
)

step "all tests passed"
