#!/usr/bin/env bash
# Builds the bench program and starts it on the simulated bench in this
# terminal. The bench folder (default ./bench, or $GASBENCH_FOLDER) gets the
# installed settings files where it has none. Options are passed on to the
# program (see ./run.sh --help).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# The build's own lines go to standard error: standard output is the
# program's (./run.sh results csv > f.csv holds only the CSV).
"$here/tools/install-deps.sh" >&2
cmake -S "$here" -B "$here/build" -G Ninja >&2
cmake --build "$here/build" --target gasbench >&2
bench=${GASBENCH_FOLDER:-$here/bench}
mkdir -p "$bench"
for f in DATOS.DAT ENSAYOS.DAT SPAN.DAT TABLA.DAT SIMBENCH.INI; do
  [ -e "$bench/$f" ] || [ ! -e "$here/data/$f" ] || cp "$here/data/$f" "$bench/$f"
done
# GASBENCH.CFG holds the access key: installed readable by its owner only.
[ ! -e "$here/data/GASBENCH.CFG" ] || [ -e "$bench/GASBENCH.CFG" ] ||
  install -m 0600 "$here/data/GASBENCH.CFG" "$bench/GASBENCH.CFG"
# The result folder (tests_dir of GASBENCH.CFG, default TESTS in the bench
# folder): the program stores result files there but does not create it.
tests_dir=$(sed -n 's/^[[:space:]]*tests_dir[[:space:]]*=[[:space:]]*\([^#[:space:]][^#]*[^#[:space:]]\|[^#[:space:]]\).*/\1/p' \
  "$bench/GASBENCH.CFG" 2>/dev/null | tail -n 1 || true)
tests_dir=${tests_dir:-TESTS}
case "$tests_dir" in /*) ;; *) tests_dir="$bench/$tests_dir" ;; esac
mkdir -p "$tests_dir"
cd "$bench"
exec "$here/build/gasbench" "$@"
