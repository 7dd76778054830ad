#!/usr/bin/env bash
# Builds the bench program and runs every test. With GASBENCH_SANITIZE=1 it
# builds into build-sanitize with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/tools/install-deps.sh"
if [ "${GASBENCH_SANITIZE:-0}" = 1 ]; then
  build="$here/build-sanitize"
  export LSAN_OPTIONS="suppressions=$here/tools/lsan.supp:print_suppressions=0"
  cmake -S "$here" -B "$build" -G Ninja -DGASBENCH_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
else
  build="$here/build"
  cmake -S "$here" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
