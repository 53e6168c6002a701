#!/usr/bin/env bash
# Fuzzes one of the libFuzzer targets for a bounded time.
#   tests/fuzz/run.sh <clang-build-dir> <target> <seconds> [seed-folder...]
# Builds <target> in the build folder (configured with clang), runs it over its corpus in
# <build-dir>/<target>-work/ and the seed folders, and exits nonzero when the fuzzer finds
# a failure (a crash, a sanitizer report, a timeout); the input that caused it is left in
# <build-dir>/<target>-work/. Keep such an input in the target's regressions/ folder once
# the fault is fixed, so that every test run replays it.
set -euo pipefail
build=${1:?usage: run.sh <build-dir> <target> <seconds> [seed-folder...]}
target=${2:?usage: run.sh <build-dir> <target> <seconds> [seed-folder...]}
seconds=${3:-45}
shift 3 || shift $#
build=$(cd "$build" && pwd)
seeds=()
for folder in "$@"; do seeds+=("$(cd "$folder" && pwd)"); done
cmake --build "$build" --target "$target" -j2 >/dev/null
work="$build/$target-work"
mkdir -p "$work/corpus"
echo "fuzzing $target for $seconds s" >&2
cd "$work"
"$build/bin/$target" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "${seeds[@]}"
