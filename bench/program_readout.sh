#!/usr/bin/env bash
# The real program on a virtual X display reads a fiscal memory through the
# import wizard, driven by keys as a user would (for the printer "Drukarka
# fiskalna", "Pamięć fiskalna", "Aktualny", "Wszystko", Wykonaj; the register
# and the taximeter likewise), and says what it cost:
#   bench/program_readout.sh <build folder> <reports> [bytes per second] [printer | register | taxi] [tcp | pty]
# e.g. bench/program_readout.sh build-rel 2000 11520   (115200 baud)
#      bench/program_readout.sh build-rel 200 11520 taxi
#      bench/program_readout.sh build-rel 2000 11520 printer pty
# The device's emulator serves <reports> daily reports over TCP on this
# machine (tcp, the default) or on a pseudo-terminal the program opens as its
# serial port (pty), paced when a rate is given. Printed: the resident memory of the
# program after its start and its peak after the read-out (VmHWM, MB), the
# read-out's time from "Wykonaj" to the device description written (seconds,
# polled every 20 ms), the CPU the program used in that time (user and
# system, all its threads, from /proc/<pid>/stat) and cpu_of_time, that CPU
# divided by the read-out's time (0.5: half a core for as long as it took;
# a bar that animates between answers shows here, not in the time), the
# display server's CPU in the same time beside it (what the program had
# drawn), the write system calls the program made in that time (to the
# display, the line and its files: a cursor set and restored at every
# exchange shows here as requests to the display), and, when paced, of_link: the time the read-out's bytes need on
# such a line (as the emulator counts them when it ends) divided by the
# read-out's time. Each key waits for what the program shows (the state
# probe of the tests, tests/app/screenshot/xkeys.sh). Unlike the window benchmark this is the whole road a
# user takes: the wizard's own wait before the read-out starts, the program's
# pump on a real display, the emulator as a separate process. The program
# runs from a copy in a temporary folder with its own home.
set -u
build="$1"; reports="$2"; pace="${3:-0}"; kind="${4:-printer}"; link="${5:-tcp}"
# VX_PROGRAM: another build of the program to run (say, of the code before a
# change, run in turn with the new one); the emulator stays the build's.
prog="${VX_PROGRAM:-$build/app/przegladarka}"; help="$build/app/OmbrixPomoc"
bench="$build/bench/bench_window_readout_bench"
case "$kind" in
  printer) emulator="$build/tests/emulators/fiscal_printer_emulator" ;;
  register) emulator="$build/tests/emulators/cash_register_emulator" ;;
  taxi) emulator="$build/tests/emulators/taximeter_emulator" ;;
  *) echo "unknown device kind $kind (printer, register or taxi)"; exit 2 ;;
esac
case "$link" in
  tcp | pty) ;;
  *) echo "unknown link $link (tcp or pty)"; exit 2 ;;
esac
here="$(cd "$(dirname "$0")" && pwd)"
# The keys wait for what the program shows, through the state probe the build made.
export VX_STATE_PROBE="${VX_STATE_PROBE:-$(cd "$build" && pwd)/tests/app/probe}"
for f in "$prog" "$emulator" "$bench" "$VX_STATE_PROBE/generic/libvxstateprobe.so"; do
  [ -e "$f" ] || { echo "missing $f"; exit 1; }
done
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || { echo "xvfb-run and xdotool are needed"; exit 1; }

tmp="$(mktemp -d)"
export TMPDIR="$tmp" # what the program leaves when it is ended goes with this folder
emu_pid=""
cleanup() {
  [ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null && wait "$emu_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/program" "$tmp/home/Documents" "$tmp/runtime"
chmod 700 "$tmp/runtime"
cp "$prog" "$tmp/program/przegladarka"
cp -r "$help" "$tmp/program/OmbrixPomoc"
emu_args=(--"$link" --seconds 3600)
case "$kind" in
  printer)
    "$bench" --write-fm-scenario "$reports" "$tmp/scenario.json" || { echo "no scenario"; exit 1; }
    emu_args+=(--scenario "$tmp/scenario.json") ;;
  register) emu_args+=(--register current --reports "$reports") ;;
  taxi) emu_args+=(--reports "$reports") ;;
esac
[ "$pace" -gt 0 ] && emu_args+=(--pace "$pace")
"$emulator" "${emu_args[@]}" > "$tmp/emulator.out" 2> "$tmp/emulator.err" &
emu_pid=$!
for _ in $(seq 1 200); do
  grep -q "^$link " "$tmp/emulator.out" 2>/dev/null && break
  sleep 0.05
done
if [ "$link" = pty ]; then
  pty="$(sed -n 's/^pty //p' "$tmp/emulator.out")"
  [ -n "$pty" ] || { echo "the emulator named no port"; exit 1; }
  printf '<?xml version="1.0"?>\n<Config PortName="%s" PortTypeID="0" ImportRangeType="4"/>\n' \
    "$pty" > "$tmp/program/config.xml"
else
  read -r _ host port < <(grep '^tcp ' "$tmp/emulator.out")
  [ -n "${port:-}" ] || { echo "the emulator named no port"; exit 1; }
  printf '<?xml version="1.0"?>\n<Config PortName="COM1" PortTypeID="1" TCPHost="%s" TCPPort="%s" ImportRangeType="4"/>\n' \
    "$host" "$port" > "$tmp/program/config.xml"
fi

cat > "$tmp/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -u
prog="$1"; data="$2"; kind="$3"; state="$4"; xkeys="$5"
pid=""
fail() { echo "$*"; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; exit 1; }
source "$xkeys"
mb() { awk -v k="$2" '$1 == k":" { printf "%.1f", $2 / 1024 }' /proc/"$1"/status; }
# CPU seconds a process has used so far (user and system, all its threads):
# fields 14 and 15 of its stat, counted after the command's name, which may hold blanks.
hz=$(getconf CLK_TCK)
cpu() { [ -n "$1" ] && sed 's/^.*) //' /proc/"$1"/stat 2>/dev/null | awk -v hz="$hz" '{ printf "%.2f", ($12 + $13) / hz }'; }
# The write system calls a process has made so far.
writes() { [ -n "$1" ] && awk '$1 == "syscw:" { print $2 }' /proc/"$1"/io 2>/dev/null; }
# The display server xvfb-run started beside this script.
xserver=$(ps -o pid= -o comm= --ppid "$PPID" | awk '$2 == "Xvfb" { print $1; exit }')
start_probed "$prog"
await "the main window did not show with the keys" "^window=$main"
echo "after start: rss $(mb "$pid" VmRSS) MB, peak $(mb "$pid" VmHWM) MB"
keys_to "$main" alt+f
await "Alt+F did not open Funkcje" "popup=MenuFunkcje:"
keys_to "$main" i
await "Funkcje > Import did not open the import wizard" "^window=$wizard .*page=SelectDeviceTypePage "
if [ "$kind" = taxi ]; then
  step "Down did not choose Kasa fiskalna" "focus=DeviceTypeOption2:" Down
  step "Down did not choose Sulo Taxi" "focus=DeviceTypeOption3:" Down
  step "Dalej did not lead to the range" "page=SelectRangePage " alt+d
else
  [ "$kind" = register ] && step "Down did not choose Kasa fiskalna" "focus=DeviceTypeOption2:" Down
  step "Dalej did not lead to the kind of data" "page=SelectDataTypePage " alt+d
  step "Down did not choose Pamięć fiskalna" "focus=DataTypeCB2:" Down
  step "Dalej did not lead to the unique number" "page=SelectUniqueIDPage " alt+d
  step "Dalej did not lead to the range" "page=SelectRangePage " alt+d
fi
await "the range page offers no Wykonaj" "^window=$wizard .*default=Wykonaj busy=0$"
cpu0=$(cpu "$pid"); xcpu0=$(cpu "$xserver"); w0=$(writes "$pid")
start=$(date +%s.%N)
xdotool key --clearmodifiers Return   # Wykonaj: the read-out runs
while ! ls "$data"/*/device.xml >/dev/null 2>&1; do
  kill -0 "$pid" 2>/dev/null || { echo "the program ended"; exit 1; }
  sleep 0.02
done
end=$(date +%s.%N)
cpu1=$(cpu "$pid"); xcpu1=$(cpu "$xserver"); w1=$(writes "$pid")
await "the read-out did not come to its end" "^window=$wizard .*page=ExecutePage .*default=Koniec busy=0$"
took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
used=$(awk -v a="$cpu0" -v b="$cpu1" 'BEGIN { printf "%.2f", b - a }')
share=$(awk -v c="$used" -v t="$took" 'BEGIN { printf "%.3f", c / t }')
xused=""
[ -n "$xcpu0" ] && [ -n "$xcpu1" ] && xused=$(awk -v a="$xcpu0" -v b="$xcpu1" 'BEGIN { printf "%.2f", b - a }')
written=""
[ -n "$w0" ] && [ -n "$w1" ] && written=", writes $((w1 - w0))"
echo "read-out: $took s; cpu $used s, cpu_of_time $share${xused:+ (display server $xused s)}$written; after it: rss $(mb "$pid" VmRSS) MB, peak $(mb "$pid" VmHWM) MB"
echo "$took" > "$data/../readout-seconds"
echo "$share" > "$data/../readout-cpu-share"
kill "$pid"
wait "$pid" 2>/dev/null || true # ended by our own kill: the measurement stands
INNER
chmod +x "$tmp/inner.sh"

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_DOCUMENTS_DIR="$tmp/home/Documents"
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x800x24" "$tmp/inner.sh" "$tmp/program/przegladarka" \
  "$tmp/home/Documents/Vestrak/FMData" "$kind" "$tmp/state" "$here/../tests/app/screenshot/xkeys.sh"
rc=$?
if [ "$rc" -eq 0 ] && [ "$pace" -gt 0 ]; then
  # The emulator says, when it ends, how long its bytes needed on the line.
  kill "$emu_pid" 2>/dev/null; wait "$emu_pid" 2>/dev/null; emu_pid=""
  line=$(sed -n 's/^line: .*(\([0-9.]*\) s at.*/\1/p' "$tmp/emulator.err")
  took=$(cat "$tmp/home/Documents/Vestrak/readout-seconds" 2>/dev/null)
  share=$(cat "$tmp/home/Documents/Vestrak/readout-cpu-share" 2>/dev/null)
  [ -n "$line" ] && [ -n "$took" ] && [ -n "$share" ] \
    && echo "line: $line s; of_link $(awk -v l="$line" -v t="$took" 'BEGIN { printf "%.3f", l / t }'); cpu_of_time $share"
fi
exit $rc
