#!/usr/bin/env bash
# Builds the bench program and starts it on the simulated bench in this
# terminal. The bench folder (default ./bench, or $GASBENCH_FOLDER) gets the
# installed settings files where it has none. Options are passed on to the
# program (see ./run.sh --help).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/tools/install-deps.sh"
cmake -S "$here" -B "$here/build" -G Ninja >/dev/null
cmake --build "$here/build" --target gasbench
bench=${GASBENCH_FOLDER:-$here/bench}
mkdir -p "$bench"
for f in DATOS.DAT ENSAYOS.DAT SPAN.DAT TABLA.DAT SIMBENCH.INI GASBENCH.CFG; do
  [ -e "$bench/$f" ] || [ ! -e "$here/data/$f" ] || cp "$here/data/$f" "$bench/$f"
done
cd "$bench"
exec "$here/build/gasbench" "$@"
