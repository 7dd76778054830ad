#!/usr/bin/env bash
# Builds the program and prints its measured figures beside their limits:
# line exchanges over a pseudo-terminal at 9600 baud, a full automatic
# sequence on the virtual clock, idle CPU and bytes per live refresh of the
# real binary at real speed. Takes about a minute.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja >/dev/null
cmake --build "$here/build" --target gasbench_figures
exec "$here/build/gasbench_figures" "$here/build/gasbench"
