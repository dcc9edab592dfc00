#!/usr/bin/env bash
# The real program left to itself on a virtual X display, its automatic
# download on (every 10 s, into a folder of its own) against a fiscal
# printer emulator that is switched off: the failed tick's error box shows.
# The box must stand above the main window (the stacking order of the
# display: the top-most first), at start-up as after a failing tick, and
# take no keys from the main window; with the main window put above it, the
# next failing tick brings it forward, again without the keys. F6 in the
# main window gives it the keys, and Enter (Esc on the serial line) closes
# it; the next failing tick opens it again. Then the printer is switched on.
# Passes when, with nobody touching anything more, a later tick stores the
# emulator's electronic copy, no other box shows meanwhile (a box that
# waited for a person would hold every later tick) and the box goes by
# itself. The road:
#   tcp      the emulator on TCP, silent, then answering (SIGUSR1);
#   pty      the emulator on a serial line (a pseudo-terminal), silent, then answering;
#   missing  a USB serial adapter whose device node is gone while the
#            printer is off (a link under /dev/shm that is not there yet):
#            the port cannot be opened at start-up (the box is made before
#            the main window shows) nor at the ticks; then the node comes
#            (the link to the emulator's terminal).
# On a bare display (no window manager), or under openbox.
#   run_program_autodownload_box.sh <program> <emulator> [tcp|pty|missing] [bare|openbox]
# Exits 77 (skipped) when no virtual display can be started or xdotool,
# xwininfo, xprop or the window manager asked for is missing.
set -u
prog="$1"; emulator="$2"; road="${3:-tcp}"; wm="${4:-bare}"

command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run missing: skipped"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool missing: skipped"; exit 77; }
command -v xwininfo >/dev/null 2>&1 || { echo "xwininfo missing: skipped"; exit 77; }
command -v xprop >/dev/null 2>&1 || { echo "xprop missing: skipped"; exit 77; }
case "$wm" in
  bare) ;;
  openbox) command -v openbox >/dev/null 2>&1 || { echo "openbox missing: skipped"; exit 77; } ;;
  *) echo "no such window manager: $wm"; exit 2 ;;
esac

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
prog="$1"; emu_pid="$2"; odbior="$3"; out="$4"; road="$5"; node="$6"; pty="$7"; wm="$8"
wm_pid=""
if [ "$wm" = openbox ]; then
  openbox --sm-disable > "$out.wm" 2>&1 &
  wm_pid=$!
  # The window manager is there once it has taken the display's root.
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi
"$prog" > "$out" 2>&1 &
pid=$!
fail() {
  echo "$*"; cat "$out"
  echo "stacking, the top-most first:"; xwininfo -root -children 2>/dev/null | sed -n '/children:/,$p' | head -8
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  exit 1
}
# The automatic download's boxes on the screen (the box carries the
# program's name alone as its title; the main window's title is longer).
boxes() { xdotool search --onlyvisible --name '^Przegladarka wydruków fiskalnych$' 2>/dev/null | wc -l; }
box() { xdotool search --onlyvisible --name '^Przegladarka wydruków fiskalnych$' 2>/dev/null | head -1; }
main() { xdotool search --onlyvisible --name '^VESTRAK Ombrix' 2>/dev/null | head -1; }
# Every window of the program on the screen: the main window and that box
# at most (a box of a driver or of the read-out would be one more).
windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
stored() { ls "$odbior"/*/0001/0004.bz >/dev/null 2>&1; }
# The window among the root's children that holds a window (itself on a
# bare display, its frame under a window manager).
toplevel() {
  local w; w=$(printf '0x%x' "$1")
  local root; root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
  for _ in $(seq 1 10); do
    local parent; parent=$(xwininfo -children -id "$w" 2>/dev/null | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -z "$parent" ] || [ "$parent" = "$root" ] && break
    w="$parent"
  done
  printf '%d' "$w"
}
# Where a window stands in the stacking order: 1 for the top-most
# (xwininfo lists the root's children the top-most first).
rank() {
  local t; t=$(toplevel "$1")
  xwininfo -root -children | sed -n '/children:/,$p' | awk '{print $1}' | grep '^0x' |
    while read -r id; do printf '%d\n' "$id"; done | grep -n -x "$t" | cut -d: -f1
}
boxShown() { [ "$(boxes)" -ge 1 ]; }
noBox() { [ "$(boxes)" -eq 0 ]; }
# Whether the box stands above the main window.
boxOnTop() {
  local b m rb rm; b=$(box); m=$(main)
  [ -n "$b" ] && [ -n "$m" ] || return 1
  rb=$(rank "$b"); rm=$(rank "$m")
  [ -n "$rb" ] && [ -n "$rm" ] && [ "$rb" -lt "$rm" ]
}
mainOnTop() { ! boxOnTop; }
# The window that has the keys is the main window (or the box).
focusOn() {
  local f want; f=$(xdotool getwindowfocus 2>/dev/null); want=$($1)
  [ -n "$f" ] && [ -n "$want" ] && [ "$(toplevel "$f")" = "$(toplevel "$want")" ]
}
# Waits up to $1 tenths of a second for the state $2 ... names.
waitFor() {
  local n="$1"; shift
  for _ in $(seq 1 "$n"); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
    sleep 0.1
  done
  "$@"
}
[ "$road" = pty ] && closeKey=Escape || closeKey=Return

# The first failure (at start-up where the node is missing, else the first
# tick): its box shows above the main window, and the main window keeps the keys.
waitFor 900 boxShown
[ "$(boxes)" -eq 1 ] || fail "no box of the failed automatic download showed"
stored && fail "data stored while the device was off"
waitFor 50 boxOnTop || fail "the box stands under the main window"
waitFor 50 focusOn main || fail "the box took the keys from the main window (or the main window never had them)"
echo "the first box stands above the main window, the main window has the keys"

# The main window put above the box (a click on it): the next failing tick
# brings the box forward, and the keys stay in the main window.
xdotool windowraise "$(main)"
if [ "$wm" = bare ]; then
  waitFor 50 mainOnTop || fail "the main window could not be put above the box"
fi
waitFor 300 boxOnTop || fail "a failing tick left the box under the main window"
focusOn main || fail "the box brought forward took the keys from the main window"
echo "a failing tick brought the box forward without the keys"

# F6 in the main window gives the box the keys; Enter or Esc closes it, and
# the main window has the keys again.
xdotool key F6
waitFor 50 focusOn box || fail "F6 gave the box no keys"
xdotool key "$closeKey"
waitFor 50 noBox || fail "$closeKey left the box standing"
waitFor 50 focusOn main || fail "the main window did not get the keys back"
echo "F6 gave the box the keys, $closeKey closed it"
waitFor 300 boxShown || fail "the next failing tick opened no box"
waitFor 50 boxOnTop || fail "the box opened again under the main window"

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
[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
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
  "$tmp/program.out" "$road" "$node" "${pty:-}" "$wm" || exit 1
dev="$(find "$tmp/odbior" -mindepth 1 -maxdepth 1 -type d ! -name '.*' | head -1)"
for f in 0001/0001.bz 0001/0002.bz 0001/0003.bz 0001/0004.bz id.txt idhist.txt; do
  cmp -s "$dev/$f" "$tmp/served/$f" || { echo "$f differs from what the emulator served"; exit 1; }
done
echo "stored in $dev"
