#!/usr/bin/env bash
# An emulator program's --help lists every switch the program reads, one line
# each, and the program refuses a switch it does not know:
#   check_help.sh <program> <source>...
# The switches the program reads are the quoted "--name" texts of its sources
# (its own table and the one every emulator program shares): each must begin
# exactly one line of the help ("  --name FORM  what it does"), and every
# switch the help lists must be one of them.
set -u
prog="$1"; shift
help="$("$prog" --help)" || { echo "FAIL: $prog --help ended with status $?"; exit 1; }
read_names="$(grep -ohE '"--[a-z0-9][a-z0-9-]*"' "$@" | tr -d '"' | grep -vx -- '--help' | sort -u)"
[ -n "$read_names" ] || { echo "FAIL: no switch found in $*"; exit 1; }
fail=0
for n in $read_names; do
  lines="$(printf '%s\n' "$help" | grep -cE -- "^  $n( |\$)")"
  [ "$lines" = 1 ] || { echo "FAIL: $n is read by the program and begins $lines lines of --help"; fail=1; }
done
for n in $(printf '%s\n' "$help" | sed -n 's/^  \(--[a-z0-9-]*\).*/\1/p'); do
  printf '%s\n' "$read_names" | grep -qx -- "$n" || { echo "FAIL: --help lists $n, which the program does not read"; fail=1; }
done
err="$("$prog" --no-such-switch 2>&1 >/dev/null)"; rc=$?
[ "$rc" = 2 ] && [[ "$err" == *--no-such-switch* ]] \
  || { echo "FAIL: an unknown switch ended with status $rc: $err"; fail=1; }
[ "$fail" = 0 ] && echo "$(printf '%s\n' "$read_names" | wc -l) switches, each on one line of --help"
exit "$fail"
