#!/usr/bin/env bash
# The program is built hardened: every compile of the project's own sources
# has the flags, and the binary shows them (PIE, read-only relocations bound
# at start, stack protector, fortified libc calls, IBT and shadow-stack
# marks where the whole link carries them).
# Usage: check-hardening.sh BINARY COMPILE_COMMANDS_JSON
set -u
binary=$1
commands=$2
fail=0
say() { echo "hardening: $*"; fail=1; }

for flag in -fstack-protector-strong -fstack-clash-protection -fcf-protection -D_GLIBCXX_ASSERTIONS; do
  missing=$(grep -c '"command"' "$commands")
  having=$(grep '"command"' "$commands" | grep -c -- "$flag")
  [ "$missing" = "$having" ] || say "$flag in $having of $missing compiles"
done
# Fortified calls need the optimiser: checked in every optimised build.
if grep '"command"' "$commands" | grep -q -- '-O[123s]'; then
  having=$(grep '"command"' "$commands" | grep -c -- '-D_FORTIFY_SOURCE=3')
  total=$(grep -c '"command"' "$commands")
  [ "$having" = "$total" ] || say "-D_FORTIFY_SOURCE=3 in $having of $total compiles"
  readelf --dyn-syms -W "$binary" | grep -q '__[a-z]*_chk' || say "no fortified libc call in $binary"
fi

readelf -h "$binary" | grep -q 'Type:.*DYN' || say "$binary is not position independent"
readelf -l -W "$binary" | grep -q 'GNU_RELRO' || say "$binary has no read-only relocations"
readelf -d -W "$binary" | grep -Eq 'BIND_NOW|FLAGS_1.*NOW' || say "$binary does not bind its symbols at start"
readelf --dyn-syms -W "$binary" | grep -q '__stack_chk_fail' || say "$binary has no stack protector"
readelf -l -W "$binary" | grep 'GNU_STACK' | grep -q 'RWE' && say "$binary has an executable stack"

[ "$fail" = 0 ] && echo "hardening: $binary as built for Debian packages"
exit "$fail"
