#!/usr/bin/env bash
# A program that a fuzz target starts gets the address space that
# FUZZ_CHILD_MEMORY_MB gives (fuzz/ChildLimit.cpp), not the target's own
# limit: the shell target, replaying a script that solves with a "solver"
# which writes down its limit, run with and without the setting.
#   child_limit_test.sh FUZZ_SHELL
set -uo pipefail
target=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/input"
printf '#!/bin/sh\nulimit -v >"%s/limit.txt"\nexit 1\n' "$work" >"$work/bin/cbc"
chmod 755 "$work/bin/cbc"
# The first line of an input holds the shell's switches (none here).
printf '\noption solver_path "%s/bin";\noption solver cbc;\nvar x >= 0;\nminimize o: x;\nsolve;\n' \
  "$work" >"$work/input/solve"
status=0
for setting in 100:102400 "":unlimited; do
  mb=${setting%%:*} want=${setting#*:}
  rm -f "$work/limit.txt"
  FUZZ_CHILD_MEMORY_MB=$mb "$target" "$work/input" >/dev/null 2>&1
  got=$(cat "$work/limit.txt" 2>/dev/null)
  if [ "$got" != "$want" ]; then
    echo "FUZZ_CHILD_MEMORY_MB=$mb: the started program's address space is '$got', not $want"
    status=1
  fi
done
exit $status
