#!/usr/bin/env bash
# What a change costs the real program's read-out, against a baseline in the
# same run: program_readout.sh with another build of the program (say, of
# the code before the change) and with this build's, in turn, and the ratio
# of their figures:
#   bench/program_readout_compare.sh <build folder> <baseline program> <reports> [bytes per second] [printer | register | taxi] [rounds] [tcp | pty]
# e.g. bench/program_readout_compare.sh build-rel /tmp/before/przegladarka 1000 11520 taxi
#      bench/program_readout_compare.sh build-rel /tmp/before/przegladarka 2000 11520 printer 3 pty
# Each round runs the two in a rotated order (baseline first in odd rounds,
# last in even ones), so that a machine that grows busier or quieter in the
# course of the run weighs on both alike; 3 rounds unless told. Printed: each
# run's read-out time, CPU seconds, cpu_of_time, the display server's CPU,
# the program's write system calls and, paced, of_link; then the medians of
# both builds and the ratio of this build's median to the baseline's for
# each (below 1: the change takes less of it; for of_link, above 1: the
# read-out keeps up with the line better).
set -u
build="$1"; baseline="$2"; reports="$3"; pace="${4:-11520}"; kind="${5:-printer}"; rounds="${6:-3}"; link="${7:-tcp}"
here="$(cd "$(dirname "$0")" && pwd)"
mine="$build/app/przegladarka"
[ -x "$baseline" ] || { echo "no baseline program $baseline"; exit 1; }
[ -x "$mine" ] || { echo "no program $mine"; exit 1; }

# One list of figures a build: name=value words, one line a run.
figures_base=(); figures_mine=()
field() { sed -n "s/.*$1 \\([0-9.]*\\).*/\\1/p" <<<"$2" | head -n 1; }
run() {
  local who="$1" prog="$2" out readout line took cpu share xcpu writes oflink
  out=$(VX_PROGRAM="$prog" "$here/program_readout.sh" "$build" "$reports" "$pace" "$kind" "$link" 2>&1)
  readout=$(grep '^read-out:' <<<"$out"); line=$(grep '^line:' <<<"$out")
  took=$(sed -n 's/^read-out: \([0-9.]*\) s;.*/\1/p' <<<"$readout")
  cpu=$(sed -n 's/.*; cpu \([0-9.]*\) s,.*/\1/p' <<<"$readout")
  share=$(field cpu_of_time "$readout")
  xcpu=$(sed -n 's/.*(display server \([0-9.]*\) s).*/\1/p' <<<"$readout")
  writes=$(sed -n 's/.*, writes \([0-9]*\);.*/\1/p' <<<"$readout")
  oflink=$(field of_link "$line")
  [ -n "$took" ] && [ -n "$cpu" ] && [ -n "$share" ] || { echo "$who: the read-out gave no figures"; echo "$out"; exit 1; }
  [ "$pace" -gt 0 ] && [ -z "$oflink" ] && { echo "$who: the paced read-out gave no of_link"; echo "$out"; exit 1; }
  local words="time=$took cpu=$cpu cpu_of_time=$share display_cpu=${xcpu:-} writes=${writes:-} of_link=${oflink:-}"
  echo "$who: time $took s, cpu $cpu s, cpu_of_time $share${xcpu:+, display server $xcpu s}${writes:+, writes $writes}${oflink:+, of_link $oflink}"
  if [ "$who" = baseline ]; then figures_base+=("$words"); else figures_mine+=("$words"); fi
}
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The values of one figure over a build's runs.
values() { local name="$1"; shift; printf '%s\n' "$@" | tr ' ' '\n' | sed -n "s/^$name=\\(.\\+\\)$/\\1/p"; }

for r in $(seq 1 "$rounds"); do
  if [ $((r % 2)) -eq 1 ]; then run baseline "$baseline"; run this "$mine"
  else run this "$mine"; run baseline "$baseline"; fi
done
for name in time cpu cpu_of_time display_cpu writes of_link; do
  mapfile -t b < <(values "$name" "${figures_base[@]}")
  mapfile -t m < <(values "$name" "${figures_mine[@]}")
  [ "${#b[@]}" -gt 0 ] && [ "${#m[@]}" -gt 0 ] || continue
  mb=$(median "${b[@]}"); mm=$(median "${m[@]}")
  echo "median $name: baseline $mb, this $mm; ratio $(awk -v a="$mm" -v b="$mb" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }')"
done
