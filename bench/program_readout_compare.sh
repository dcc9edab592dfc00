#!/usr/bin/env bash
# What a change costs the real program's read-out, against a baseline in the
# same run: program_readout.sh with another build of the program (say, of
# the code before the change) and with this build's, in turn, and the ratio
# of their CPU:
#   bench/program_readout_compare.sh <build folder> <baseline program> <reports> [bytes per second] [printer | register | taxi] [rounds]
# e.g. bench/program_readout_compare.sh build-rel /tmp/before/przegladarka 1000 11520 taxi
# Each round runs the two in a rotated order (baseline first in odd rounds,
# last in even ones), so that a machine that grows busier or quieter in the
# course of the run weighs on both alike; 3 rounds unless told. Printed: each
# run's CPU seconds and cpu_of_time, then the medians of both and
# cpu_ratio, this build's median CPU divided by the baseline's (below 1: the
# change saves CPU), with the same for cpu_of_time.
set -u
build="$1"; baseline="$2"; reports="$3"; pace="${4:-11520}"; kind="${5:-printer}"; rounds="${6:-3}"
here="$(cd "$(dirname "$0")" && pwd)"
mine="$build/app/przegladarka"
[ -x "$baseline" ] || { echo "no baseline program $baseline"; exit 1; }
[ -x "$mine" ] || { echo "no program $mine"; exit 1; }

cpus_base=(); cpus_mine=(); shares_base=(); shares_mine=()
run() {
  local who="$1" prog="$2" out cpu share
  out=$(VX_PROGRAM="$prog" "$here/program_readout.sh" "$build" "$reports" "$pace" "$kind" 2>&1 | grep '^read-out:')
  cpu=$(sed -n 's/.*; cpu \([0-9.]*\) s,.*/\1/p' <<<"$out")
  share=$(sed -n 's/.*cpu_of_time \([0-9.]*\).*/\1/p' <<<"$out")
  [ -n "$cpu" ] && [ -n "$share" ] || { echo "$who: the read-out gave no figures"; exit 1; }
  echo "$who: cpu $cpu s, cpu_of_time $share"
  if [ "$who" = baseline ]; then cpus_base+=("$cpu"); shares_base+=("$share")
  else cpus_mine+=("$cpu"); shares_mine+=("$share"); fi
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for r in $(seq 1 "$rounds"); do
  if [ $((r % 2)) -eq 1 ]; then run baseline "$baseline"; run this "$mine"
  else run this "$mine"; run baseline "$baseline"; fi
done
mb=$(median "${cpus_base[@]}"); mm=$(median "${cpus_mine[@]}")
sb=$(median "${shares_base[@]}"); sm=$(median "${shares_mine[@]}")
echo "median cpu: baseline $mb s, this $mm s; cpu_ratio $(awk -v a="$mm" -v b="$mb" 'BEGIN { printf "%.2f", a / b }')"
echo "median cpu_of_time: baseline $sb, this $sm; ratio $(awk -v a="$sm" -v b="$sb" 'BEGIN { printf "%.2f", a / b }')"
