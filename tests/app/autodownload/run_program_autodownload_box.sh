#!/usr/bin/env bash
# The real program left to itself on a virtual X display, its automatic
# download on (every 10 s, into a folder of its own) against a fiscal
# printer emulator that is switched off: the failed tick's error box shows.
# The box must stand above the main window (the stacking order of the
# display: the top-most first), at start-up as after a failing tick, and
# take no keys from the main window; with the main window put above it, the
# next failing tick brings it forward, again without the keys. F6 in the
# main window gives it the keys, and Enter (Esc on the serial line) closes
# it; the failures that repeat its cause then keep it away (the status line
# says that it failed again) until F6 brings it back. Then the printer is
# switched on. Passes when, with nobody touching anything more, a later tick
# stores the emulator's electronic copy, no other box shows meanwhile (a box
# that waited for a person would hold every later tick) and the box goes by
# itself. The road:
#   tcp      the emulator on TCP, silent, then answering (SIGUSR1); on the
#            way Ustawienia breaks a tick off: the status line says that the
#            ticks wait for it, and after Esc the next attempt;
#   pty      the emulator on a serial line (a pseudo-terminal): it says
#            XOFF after its first answer and is silent from then on (the
#            next tick finds it silent: a new cause, a longer text in the
#            box, whose bottom stays clear of the status line), then answering;
#   missing  a USB serial adapter whose device node is gone while the
#            printer is off: the port cannot be opened at start-up (the box
#            is made before the main window shows) nor at the ticks; then the
#            node comes (the link to the emulator's terminal) with the
#            printer silent: the new cause brings the closed box up by itself.
# On a bare display (no window manager), or under openbox, where the box
# has no minimise or maximise button and a minimised main window leaves it
# on the screen.
#   run_program_autodownload_box.sh <program> <emulator> [tcp|pty|missing] [bare|openbox]
# What the program shows (the window with the keys, the status line) comes
# from the state probe (xkeys.sh); what a tick said, from the probe's
# history of the status line, so that a busy machine, which lets later ticks
# run before the script reads, cannot make it read another tick's words.
# The stacking is read only between two ticks, when no tick can bring the
# box forward, so that a busy machine makes a run slower and never wrong.
# Exits 77 (skipped) when no virtual display can be started or xdotool,
# xwininfo, xprop or the window manager asked for is missing.
set -u
prog="$1"; emulator="$2"; road="${3:-tcp}"; wm="${4:-bare}"
# The waits give up 20 s before ctest's time-out at the latest, saying what they waited for.
export VX_DEADLINE=$((EPOCHSECONDS + ${VX_TEST_SECONDS:-420} - 20))

command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run missing: skipped"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool missing: skipped"; exit 77; }
command -v xwininfo >/dev/null 2>&1 || { echo "xwininfo missing: skipped"; exit 77; }
command -v xprop >/dev/null 2>&1 || { echo "xprop missing: skipped"; exit 77; }
case "$wm" in
  bare) ;;
  openbox) command -v openbox >/dev/null 2>&1 || { echo "openbox missing: skipped"; exit 77; } ;;
  *) echo "no such window manager: $wm"; exit 2 ;;
esac

# Everything of the run lives in one folder under the test's temporary
# folder, the device node of the missing road too: whatever ends the test,
# nothing of it stays elsewhere.
tmp="$(mktemp -d)"
export TMPDIR="$tmp" # what the program leaves when it is ended goes with this folder
emu_pid=""
cleanup() {
  [ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null && wait "$emu_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/program" "$tmp/home/Documents" "$tmp/runtime" "$tmp/odbior" "$tmp/served" "$tmp/dev"
chmod 700 "$tmp/runtime"
cp "$prog" "$tmp/program/przegladarka"

"$emulator" --write-ecopy "$tmp/served" --sample-reports 4 > /dev/null || { echo "the emulator wrote no copy"; exit 1; }
node=""
case "$road" in
  tcp) "$emulator" --tcp --silent --seconds 900 --sample-reports 4 > "$tmp/emulator.out" & ;;
  pty) "$emulator" --pty --xoff-after 1 --no-xon --seconds 900 --sample-reports 4 > "$tmp/emulator.out" & ;;
  missing)
    # The program takes serial device paths under /dev only: the node's
    # folder is reached as /dev/fd/9, a descriptor of that folder the
    # program inherits.
    exec 9<"$tmp/dev" || { echo "the device folder cannot be opened: skipped"; exit 77; }
    node="/dev/fd/9/ttyUSB0"
    "$emulator" --pty --silent --seconds 900 --sample-reports 4 > "$tmp/emulator.out" & ;;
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
  # As the settings dialog leaves it for TCP: no port name.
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
prog="$1"; emu_pid="$2"; odbior="$3"; out="$4"; road="$5"; node="$6"; pty="$7"; wm="$8"; devdir="$9"
state="$(dirname "$out")/state"
source "$(dirname "$0")/xkeys.sh"
wm_pid=""
if [ "$wm" = openbox ]; then
  openbox --sm-disable > "$out.wm" 2>&1 &
  wm_pid=$!
  # The window manager is there once it has taken the display's root (a
  # busy machine may take a while to start it).
  wm_up=0
  from=$EPOCHSECONDS
  for _ in $(seq 1 "$xkeys_bound_tenths"); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && { wm_up=1; break; }
    kill -0 "$wm_pid" 2>/dev/null || break
    xkeys_out_of_time && break
    sleep 0.1
  done
  if [ "$wm_up" = 0 ]; then
    echo "openbox did not take the display (waited $((EPOCHSECONDS - from)) s):"; cat "$out.wm"
    kill "$wm_pid" 2>/dev/null
    exit 1
  fi
fi
start_probed "$prog" > "$out" 2>&1
fail() {
  echo "$*"; cat "$out"
  echo "the program showed: $(probed)"
  echo "the status line's last texts, in their order:"; tail -n 12 "$state.status" 2>/dev/null | sed 's/^/  /'
  echo "stacking, the top-most first:"; xwininfo -root -children 2>/dev/null | sed -n '/children:/,$p' | head -8
  echo "the program's windows on the display:"
  for w in $(xdotool search --pid "$pid" 2>/dev/null); do
    echo "  $(xdotool getwindowname "$w" 2>/dev/null) | $(xwininfo -id "$w" 2>/dev/null | sed -n 's/.*Map State: //p') |" \
      "$(xprop -id "$w" WM_STATE _NET_WM_STATE 2>/dev/null | tr '\n' ' ')"
  done
  if [ -n "$wm_pid" ]; then
    kill -0 "$wm_pid" 2>/dev/null || echo "openbox has ended"
    echo "openbox said:"; sed 's/^/  /' "$out.wm"
  fi
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  exit 1
}
boxTitle='Przegladarka wydruków fiskalnych'
# The automatic download's boxes on the screen (the box carries the
# program's name alone as its title; the main window's title is longer).
boxes() { xdotool search --onlyvisible --name "^$boxTitle\$" 2>/dev/null | wc -l; }
box() { xdotool search --onlyvisible --name "^$boxTitle\$" 2>/dev/null | head -1; }
main() { xdotool search --onlyvisible --name "^$main" 2>/dev/null | head -1; }
# The main window also when it is minimised.
anyMain() { xdotool search --name "^$main" 2>/dev/null | head -1; }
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
# The display's stacking, the top-most first: one reading of it.
stacking() {
  xwininfo -root -children | sed -n '/children:/,$p' | awk '$1 ~ /^0x/ {print $1}' |
    while read -r id; do printf '%d\n' "$id"; done
}
# above <stacking> <top-level a> <top-level b>: a stands above b in that reading.
above() {
  local ra rb
  ra=$(grep -n -x "$2" <<<"$1" | cut -d: -f1); rb=$(grep -n -x "$3" <<<"$1" | cut -d: -f1)
  [ -n "$ra" ] && [ -n "$rb" ] && [ "$ra" -lt "$rb" ]
}
boxShown() { [ "$(boxes)" -ge 1 ]; }
noBox() { [ "$(boxes)" -eq 0 ]; }
# Whether the box stands above the main window.
boxOnTop() {
  local b m; b=$(box); m=$(main)
  [ -n "$b" ] && [ -n "$m" ] && above "$(stacking)" "$(toplevel "$b")" "$(toplevel "$m")"
}
# The window that has the keys is the main window (or the box).
focusOn() {
  local f want; f=$(xdotool getwindowfocus 2>/dev/null); want=$($1)
  [ -n "$f" ] && [ -n "$want" ] && [ "$(toplevel "$f")" = "$(toplevel "$want")" ]
}
# Waits up to $1 tenths of a second for the state $2 ... names; a wait that
# gives up says what it waited for, how long, and why it stopped.
waitFor() {
  local n="$1"; shift
  local from=$EPOCHSECONDS why="its bound"
  for _ in $(seq 1 "$n"); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for: $*"
    xkeys_out_of_time && { why="the run's time is out"; break; }
    sleep 0.1
  done
  "$@" && return 0
  echo "gave up waiting for: $* after $((EPOCHSECONDS - from)) s ($why)"
  return 1
}
# The status line as the probe last saw it, and the top of the status bar.
status() { sed -n 's/^statusline=[-0-9]* //p' "$state" 2>/dev/null; }
statusTop() { sed -n 's/^statusline=\([-0-9]*\) .*/\1/p' "$state" 2>/dev/null; }
# What the status line's panel draws ("<width>/<room> <text>"), and whether
# it fits the panel's room with no word cut inside itself: each word that
# ends in "…" is a whole word of the line (or a long one: a path).
drawn() { sed -n 's/^statusdrawn=//p' "$state" 2>/dev/null; }
drawnWhole() {
  local d width room text word all shown
  d=$(drawn); width=${d%%/*}; room=${d#*/}; room=${room%% *}; text=${d#* }
  [ -n "$text" ] && [ "${width:-1}" -le "${room:-0}" ] || return 1
  local -A words=()
  read -ra all <<<"$(status)"
  for word in "${all[@]}"; do
    words[$word]=1
    while [ "${word%[.,;:(]}" != "$word" ]; do word=${word%[.,;:(]}; words[$word]=1; done
  done
  read -ra shown <<<"$text"
  for word in "${shown[@]}"; do
    [ "${word%…}" != "$word" ] || continue
    word=${word%…}
    [ -z "$word" ] || [ -n "${words[$word]:-}" ] || [ "$(wc -m <<<"$word")" -gt 31 ] || return 1
  done
}
# The words the n-th tick of the automatic download ended with (the first
# text after its own on the status line), from the probe's history; empty
# while that tick runs or before it. A tick's own texts open with its start.
tickEnd() {
  awk -v n="$1" '
    /^Automatyczne pobieranie [0-9:]+ \(Esc w oknie głównym przerywa\)/ { if (!running) ticks++; running = 1; next }
    { running = 0; if (ticks == n && said == "") said = $0 }
    END { print said }' "$state.status" 2>/dev/null
}
tickEnded() { [ -n "$(tickEnd "$1")" ]; }
# Whether a tick ended with a failure whose words match the regular expression.
aTickFailedWith() {
  grep -qE "^Automatyczne pobieranie: (ponownie )?błąd \(F6\): $1" "$state.status" 2>/dev/null
}
# The next attempt a failure's status line names (HH:MM:SS), empty when
# the status line tells of no failure.
failureNextIn() {
  sed -n 's/^Automatyczne pobieranie: \(ponownie \)\{0,1\}błąd (F6): .* Następna próba o \([0-9:]*\)\..*/\2/p' <<<"$1"
}
next=""
said=""
# Waits for a failing tick that ends after the one whose next attempt is
# $next (the next one of all when it is empty), sets $next to what it
# names and $said to its status line, as read at once; with a command
# after it, that must hold all the while.
awaitFailure() {
  local was="$next" n s
  for _ in $(seq 1 "$xkeys_bound_tenths"); do
    s=$(status); n=$(failureNextIn "$s")
    if [ -n "$n" ] && [ "$n" != "$was" ]; then next="$n"; said="$s"; return 0; fi
    [ $# -eq 0 ] || "$@" || fail "while the ticks failed: $* did not hold"
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
    xkeys_out_of_time && fail "no failing tick ended (out of the run's time)"
    sleep 0.1
  done
  fail "no failing tick ended"
}
secondsOf() { local h m s; IFS=: read -r h m s <<<"$1"; echo $((10#$h * 3600 + 10#$m * 60 + 10#$s)); }
# Whether the clock is still a second or more before the tick at $next
# (a tick brings the box forward only at its end, later still).
beforeNextTick() {
  local left=$(( ($(secondsOf "$next") - $(secondsOf "$(date +%H:%M:%S)") + 86400) % 86400 ))
  [ "$left" -ge 1 ] && [ "$left" -le 3600 ]
}
[ "$road" = pty ] && closeKey=Escape || closeKey=Return

# The first failure (at start-up where the node is missing, else the first
# tick): its box shows above the main window, and the main window keeps the keys.
waitFor "$xkeys_bound_tenths" boxShown || fail "no box of the failed automatic download showed"
[ "$(boxes)" -eq 1 ] || fail "more than one box showed"
stored && fail "data stored while the device was off"
waitFor "$xkeys_bound_tenths" boxOnTop || fail "the box stands under the main window"
waitFor "$xkeys_bound_tenths" focusOn main || fail "the box took the keys from the main window (or the main window never had them)"
echo "the first box stands above the main window, the main window has the keys"

if [ "$road" = pty ]; then
  # The XOFF first (the first tick's own words, whatever tick runs now);
  # then the printer is silent: a new cause, a longer text in the same box,
  # which is placed again clear of the status line.
  waitFor "$xkeys_bound_tenths" tickEnded 1 ||
    fail "the first tick never ended (the status line's history: $(cat "$state.status" 2>/dev/null))"
  first=$(tickEnd 1)
  grep -q '^Automatyczne pobieranie: błąd (F6): Drukarka wstrzymała przyjmowanie danych (XOFF)' <<<"$first" ||
    fail "the first tick did not tell of the XOFF: it said \"$first\""
  waitFor "$xkeys_bound_tenths" aTickFailedWith 'Wystąpił błąd podczas komunikacji przez port szeregowy' ||
    fail "no tick after the XOFF found the printer silent"
  echo "the first tick told of the XOFF, a later one of the silent printer"
  [ "$(boxes)" -eq 1 ] || fail "the new cause did not stay in the one box"
  b=$(box); eval "$(xdotool getwindowgeometry --shell "$b")"
  bottom=$((Y + HEIGHT)) top=$(statusTop)
  [ -n "$top" ] && [ "$top" -ge 0 ] || fail "the probe saw no status line"
  # Under a window manager the frame adds a few pixels below the window.
  [ "$wm" = bare ] && frame=0 || frame=8
  [ $((bottom + frame)) -le "$top" ] || fail "the box refilled with a longer text reaches over the status line (its bottom $bottom, the status line at $top)"
  echo "the longer text of the new cause left the box clear of the status line ($bottom above $top)"
fi

# The main window put above the box (a click on it): the next failing tick
# brings the box forward, and the keys stay in the main window. The main
# window is raised right after a tick ended, and the stacking read before
# the next one is due: no tick can bring the box forward in between.
if [ "$wm" = bare ]; then
  for try in $(seq 1 6); do
    awaitFailure
    m=$(main); b=$(box); tm=$(toplevel "$m"); tb=$(toplevel "$b")
    xdotool windowraise "$m"
    seen=$(stacking)
    beforeNextTick || { echo "(the stacking was read too late, try $try: once more)"; continue; }
    above "$seen" "$tm" "$tb" || fail "the main window could not be put above the box"
    break
  done
  above "$seen" "$tm" "$tb" || fail "the stacking was never read between two ticks"
  awaitFailure
  waitFor "$xkeys_bound_tenths" boxOnTop || fail "a failing tick left the box under the main window"
  focusOn main || fail "the box brought forward took the keys from the main window"
  echo "a failing tick brought the box forward without the keys"
fi

if [ "$wm" = openbox ]; then
  # A message box: no maximise.
  actions=$(xprop -id "$(box)" _NET_WM_ALLOWED_ACTIONS 2>/dev/null)
  grep -q _NET_WM_ACTION_CLOSE <<<"$actions" || fail "the window manager did not say what the box allows: $actions"
  grep -q MAXIMIZE <<<"$actions" && fail "the box can be maximised: $actions"
  # The main window minimised: the box stays on the screen, on its own,
  # also after the next failing tick. Minimised itself (openbox offers it
  # whatever the box asks), it is put away as by OK: the same cause keeps it
  # away, and F6 in the restored main window brings it back.
  xdotool windowminimize "$(main)"
  waitFor "$xkeys_bound_tenths" bash -c "! xdotool search --onlyvisible --name '^$main' | grep -q ." ||
    fail "the main window could not be minimised"
  waitFor "$xkeys_bound_tenths" boxShown || fail "the minimised main window took the box with it"
  awaitFailure
  waitFor "$xkeys_bound_tenths" boxShown || fail "a failing tick left nothing on the screen while the main window was minimised"
  echo "the box stayed on the screen while the main window was minimised"
  xdotool windowminimize "$(box)"
  waitFor "$xkeys_bound_tenths" noBox || fail "the box, minimised on its own, stayed"
  awaitFailure noBox
  xdotool windowactivate "$(anyMain)"
  waitFor "$xkeys_bound_tenths" focusOn main || fail "the main window, restored, did not get the keys"
  noBox || fail "the box put away came back with the main window"
  keys_to "$main" F6
  waitFor "$xkeys_bound_tenths" boxShown || fail "F6 did not bring back the box put away"
  waitFor "$xkeys_bound_tenths" boxOnTop || fail "the box F6 brought back stands under the main window"
  # (F6 gave the box the keys: a click on the main window takes them back.)
  xdotool windowactivate "$(main)"
  waitFor "$xkeys_bound_tenths" focusOn main || fail "the main window did not get the keys back from the box"
  echo "minimised on its own, the box was put away; F6 brought it back above the restored main window"
fi

# F6 in the main window gives the box the keys; Enter or Esc closes it, and
# the main window has the keys again.
keys_to "$main" F6
waitFor "$xkeys_bound_tenths" focusOn box || fail "F6 gave the box no keys"
keys_to "$boxTitle" "$closeKey"
waitFor "$xkeys_bound_tenths" noBox || fail "$closeKey left the box standing"
waitFor "$xkeys_bound_tenths" focusOn main || fail "the main window did not get the keys back"
echo "F6 gave the box the keys, $closeKey closed it"

# The same cause again: the box stays away for two failing ticks, the
# status line says that it failed again; F6 brings the box back.
awaitFailure noBox
until grep -q '^Automatyczne pobieranie: ponownie błąd (F6): ' <<<"$said"; do awaitFailure noBox; done
awaitFailure noBox
grep -q '^Automatyczne pobieranie: ponownie błąd (F6): ' <<<"$said" || fail "the status line did not say that it failed again"
keys_to "$main" F6
waitFor "$xkeys_bound_tenths" boxShown || fail "F6 did not bring the closed box back"
waitFor "$xkeys_bound_tenths" focusOn box || fail "F6 gave the box it brought back no keys"
keys_to "$boxTitle" "$closeKey"
waitFor "$xkeys_bound_tenths" noBox || fail "$closeKey left the box brought back standing"
echo "the same cause kept the closed box away, the status line said it failed again, F6 brought it back"

if [ "$road" = tcp ]; then
  # Ustawienia while a tick waits for the printer: the tick is broken off,
  # and the status line says so and that the ticks wait for Ustawienia;
  # after Esc, the next attempt. (A tick that ended before the keys came
  # is no break: once more at the next one.)
  broken=""
  for try in $(seq 1 4); do
    await "no tick ran" '^statusline=[-0-9]+ Automatyczne pobieranie [0-9:]+ \(Esc w oknie głównym przerywa\)'
    # The main window has the keys beside the tick (a transfer may show the
    # busy cursor; the tick takes no keys).
    await "the main window did not have the keys beside the tick" "^window=$main[^=]* inner="
    xdotool key --clearmodifiers alt+n
    await "Alt+N did not open Narzędzia" "popup=MenuNarzedzia:"
    xdotool key u
    await "Alt+N, U did not open \"Ustawienia\"" "^window=Ustawienia"
    await "the status line did not say that the ticks wait for Ustawienia" \
      '^statusline=[-0-9]+ .*Następne próby czekają na zamknięcie okna „Ustawienia”\.'
    # As the panel draws it: within its room, no word cut inside itself,
    # the window the ticks wait for named.
    waitFor "$xkeys_bound_tenths" drawnWhole ||
      fail "the status line is drawn past its room or cut inside a word: $(drawn)"
    drawn | grep -q ' Następne próby czekają na zamknięcie okna' ||
      fail "the status line as drawn names no window: $(drawn)"
    if status | grep -q ': przerwane przez użytkownika\. Następne próby czekają na zamknięcie okna „Ustawienia”\.'; then
      broken=1
    else
      echo "(the tick had ended before Ustawienia came, try $try: once more)"
    fi
    keys_to Ustawienia Escape
    await "Esc did not close Ustawienia" "^window=$main"
    [ -n "$broken" ] && break
  done
  [ -n "$broken" ] || fail "Ustawienia never broke a tick off"
  await "after Ustawienia the status line did not name the next attempt" \
    '^statusline=[-0-9]+ Automatyczne pobieranie [0-9:]+: przerwane przez użytkownika\. Następna próba o [0-9:]+\.'
  echo "a tick broken off by Ustawienia: the status line said the ticks wait for it, and after Esc the next attempt"
fi

# The device is switched on; the box is never answered.
if [ "$road" = missing ]; then
  # The node comes, the printer still silent: a new cause brings the box
  # the user closed up by itself.
  ln -s "$pty" "$devdir/ttyUSB0"
  waitFor "$xkeys_bound_tenths" boxShown || fail "the new cause did not bring the closed box up"
  status | grep -q 'ponownie błąd' && fail "the new cause was told as the same failure again"
  echo "the new cause brought the closed box up by itself"
fi
kill -USR1 "$emu_pid"
start=$(date +%s)
most=1; mostWindows=0; why="its bound of 180 s"
for _ in $(seq 1 1800); do
  n=$(boxes); w=$(windows)
  [ "$n" -gt "$most" ] && most=$n
  [ "$w" -gt "$mostWindows" ] && mostWindows=$w
  stored && [ "$n" -eq 0 ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for the copy to be stored and the box to go"
  xkeys_out_of_time && { why="the run's time is out"; break; }
  sleep 0.1
done
waited="waited $(( $(date +%s) - start )) s after the device was switched on ($why)"
[ "$most" -le 1 ] || fail "a second box showed ($most boxes at once)"
[ "$mostWindows" -le 2 ] || fail "another window showed beside the main window and the box ($mostWindows at once)"
stored || fail "nothing was stored: $waited"
[ "$(boxes)" -eq 0 ] || fail "the box stayed after the data were stored: $waited"
echo "stored $(( $(date +%s) - start )) s after the device was switched on; the box went by itself"
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
exit 0
INNER
chmod +x "$tmp/inner.sh"
cp "$(dirname "$0")/../screenshot/xkeys.sh" "$tmp/xkeys.sh"

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_DOCUMENTS_DIR="$tmp/home/Documents"
unset QT_QPA_PLATFORM
if ! xvfb-run -a -s "-screen 0 1280x800x24" true >/dev/null 2>&1; then
  echo "Xvfb cannot start here: skipped"
  exit 77
fi
xvfb-run -a -s "-screen 0 1280x800x24" "$tmp/inner.sh" "$tmp/program/przegladarka" "$emu_pid" "$tmp/odbior" \
  "$tmp/program.out" "$road" "$node" "${pty:-}" "$wm" "$tmp/dev" || exit 1
dev="$(find "$tmp/odbior" -mindepth 1 -maxdepth 1 -type d ! -name '.*' | head -1)"
for f in 0001/0001.bz 0001/0002.bz 0001/0003.bz 0001/0004.bz id.txt idhist.txt; do
  cmp -s "$dev/$f" "$tmp/served/$f" || { echo "$f differs from what the emulator served"; exit 1; }
done
echo "stored in $dev"
