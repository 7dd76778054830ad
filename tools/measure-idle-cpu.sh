#!/usr/bin/env bash
# Measures the CPU the program uses while it waits: starts build/gasbench on
# the simulated bench in a detached tmux pane of 80 x 25, optionally types
# keys (tmux key names) to reach a screen, then reads the process's CPU ticks
# over a number of seconds.
#   tools/measure-idle-cpu.sh SECONDS [KEY...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}; shift || true
bench=$(mktemp -d)
trap 'tmux -L gasbench-cpu kill-server 2>/dev/null || true; rm -rf "$bench"' EXIT
cp "$here"/data/*.DAT "$here"/data/*.INI "$here"/data/*.CFG "$bench"/ 2>/dev/null || true
tmux -L gasbench-cpu -f /dev/null new-session -d -x 80 -y 25 -s cpu "cd $bench && LANG=C.UTF-8 exec $here/build/gasbench"
pid=$(tmux -L gasbench-cpu display-message -p -t cpu '#{pane_pid}')
# Wait for the main menu.
for _ in $(seq 1 100); do
  tmux -L gasbench-cpu capture-pane -p -t cpu | grep -q 'MAIN MENU' && break
  sleep 0.2
done
for key in "$@"; do tmux -L gasbench-cpu send-keys -t cpu "$key"; sleep 0.5; done
sleep 2
# Time on the processor in nanoseconds (the scheduler's own account, finer
# than the 10 ms ticks of /proc/PID/stat).
oncpu() { awk '{print $1}' /proc/"$pid"/schedstat; }
t0=$(oncpu); s0=$(date +%s.%N)
sleep "$seconds"
t1=$(oncpu); s1=$(date +%s.%N)
awk -v t="$((t1 - t0))" -v s0="$s0" -v s1="$s1" \
  'BEGIN { cpu = t / 1e9; wall = s1 - s0; printf "CPU %.4f s over %.1f s wall: %.3f %% of one core\n", cpu, wall, 100 * cpu / wall }'
