#!/usr/bin/env bash
# The real program left to itself on a virtual X display, its automatic
# download on (every 10 s, into a folder of its own) against a fiscal
# printer emulator that is switched off: the failed tick's error box shows
# and nobody answers it. Then the printer is switched on. Passes when, with
# nobody touching anything, a later tick stores the emulator's electronic
# copy, no other box shows meanwhile (a box that waited for a person would
# hold every later tick) and the box goes by itself. The road:
#   tcp      the emulator on TCP, silent, then answering (SIGUSR1);
#   pty      the emulator on a serial line (a pseudo-terminal), silent, then answering;
#   missing  a USB serial adapter whose device node is gone while the
#            printer is off (a link under /dev/shm that is not there yet):
#            the port cannot be opened at start-up nor at the ticks; then
#            the node comes (the link to the emulator's terminal).
#   run_program_autodownload_box.sh <program> <emulator> [tcp|pty|missing]
# Exits 77 (skipped) when no virtual display can be started or xdotool is missing.
set -u
prog="$1"; emulator="$2"; road="${3:-tcp}"

command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run missing: skipped"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool missing: skipped"; exit 77; }

tmp="$(mktemp -d)"
export TMPDIR="$tmp" # what the program leaves when it is ended goes with this folder
emu_pid=""
devdir=""
cleanup() {
  [ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null && wait "$emu_pid" 2>/dev/null
  rm -rf "$tmp"
  [ -n "$devdir" ] && rm -rf "$devdir"
}
trap cleanup EXIT
mkdir -p "$tmp/program" "$tmp/home/Documents" "$tmp/runtime" "$tmp/odbior" "$tmp/served"
chmod 700 "$tmp/runtime"
cp "$prog" "$tmp/program/przegladarka"

"$emulator" --write-ecopy "$tmp/served" --sample-reports 4 > /dev/null || { echo "the emulator wrote no copy"; exit 1; }
node=""
case "$road" in
  tcp) "$emulator" --tcp --silent --seconds 600 --sample-reports 4 > "$tmp/emulator.out" & ;;
  pty) "$emulator" --pty --silent --seconds 600 --sample-reports 4 > "$tmp/emulator.out" & ;;
  missing)
    devdir="$(mktemp -d /dev/shm/vx-autodownload-XXXXXX 2>/dev/null)" || { echo "no folder under /dev/shm: skipped"; exit 77; }
    node="$devdir/ttyUSB0"
    "$emulator" --pty --seconds 600 --sample-reports 4 > "$tmp/emulator.out" & ;;
  *) echo "no such road: $road"; exit 2 ;;
esac
emu_pid=$!
for _ in $(seq 1 100); do
  grep -qE '^(tcp|pty) ' "$tmp/emulator.out" 2>/dev/null && break
  sleep 0.05
done
if [ "$road" = tcp ]; then
  port="$(sed -n 's/^tcp [^ ]* //p' "$tmp/emulator.out")"
  [ -n "$port" ] || { echo "the emulator named no port"; exit 1; }
  link='PortTypeID="1" TCPHost="127.0.0.1" TCPPort="'"$port"'"'
else
  pty="$(sed -n 's/^pty //p' "$tmp/emulator.out")"
  [ -n "$pty" ] || { echo "the emulator named no terminal"; exit 1; }
  link='PortTypeID="0" PortName="'"${node:-$pty}"'"'
fi
printf '<?xml version="1.0"?>\n<Config %s Timeout="2000" AutoDownload="true" AutoDownloadInteval="10" DeviceType="0" Directory="%s"/>\n' \
  "$link" "$tmp/odbior" > "$tmp/program/config.xml"

cat > "$tmp/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -u
prog="$1"; emu_pid="$2"; odbior="$3"; out="$4"; road="$5"; node="$6"; pty="$7"
"$prog" > "$out" 2>&1 &
pid=$!
fail() { echo "$*"; cat "$out"; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; exit 1; }
# The automatic download's boxes on the screen (the box carries the
# program's name alone as its title; the main window's title is longer).
boxes() { xdotool search --onlyvisible --name '^Przegladarka wydruków fiskalnych$' 2>/dev/null | wc -l; }
# Every window of the program on the screen: the main window and that box
# at most (a box of a driver or of the read-out would be one more).
windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
stored() { ls "$odbior"/*/0001/0004.bz >/dev/null 2>&1; }

# The first tick fails: its box shows (the device stays off meanwhile).
for _ in $(seq 1 900); do
  [ "$(boxes)" -ge 1 ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended"
  sleep 0.1
done
[ "$(boxes)" -eq 1 ] || fail "no box of the failed automatic download showed"
stored && fail "data stored while the device was off"

# The device is switched on; the box is never answered.
if [ "$road" = missing ]; then ln -s "$pty" "$node"; else kill -USR1 "$emu_pid"; fi
start=$(date +%s)
most=1; mostWindows=0
for _ in $(seq 1 1800); do
  n=$(boxes); w=$(windows)
  [ "$n" -gt "$most" ] && most=$n
  [ "$w" -gt "$mostWindows" ] && mostWindows=$w
  stored && [ "$n" -eq 0 ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended"
  sleep 0.1
done
[ "$most" -le 1 ] || fail "a second box showed ($most boxes at once)"
[ "$mostWindows" -le 2 ] || fail "another window showed beside the main window and the box ($mostWindows at once)"
stored || fail "nothing was stored while the box stood"
[ "$(boxes)" -eq 0 ] || fail "the box stayed after the data were stored"
echo "stored $(( $(date +%s) - start )) s after the device was switched on; the box went by itself"
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
exit 0
INNER
chmod +x "$tmp/inner.sh"

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_DOCUMENTS_DIR="$tmp/home/Documents"
unset QT_QPA_PLATFORM
if ! xvfb-run -a -s "-screen 0 1280x800x24" true >/dev/null 2>&1; then
  echo "Xvfb cannot start here: skipped"
  exit 77
fi
xvfb-run -a -s "-screen 0 1280x800x24" "$tmp/inner.sh" "$tmp/program/przegladarka" "$emu_pid" "$tmp/odbior" \
  "$tmp/program.out" "$road" "$node" "${pty:-}" || exit 1
dev="$(find "$tmp/odbior" -mindepth 1 -maxdepth 1 -type d ! -name '.*' | head -1)"
for f in 0001/0001.bz 0001/0002.bz 0001/0003.bz 0001/0004.bz id.txt idhist.txt; do
  cmp -s "$dev/$f" "$tmp/served/$f" || { echo "$f differs from what the emulator served"; exit 1; }
done
echo "stored in $dev"
