# Sourced by the scripts that drive the real program by real keys (xdotool)
# on a virtual X display. Every key waits for the state it needs, and every
# step for the state it leads to, with a bound: never for a time, so a busy
# machine only makes a run slower.
#
# The program tells its state through the test plugin state_probe.cpp, which
# the environment loads into it:
#   start_probed <program> [arguments]   # starts it, sets $pid
# The caller defines fail() and sets $state (a file in its temporary folder)
# and $VX_STATE_PROBE (the folder holding generic/libvxstateprobe.so, which
# ctest gives the scripts).

[ -d "${VX_STATE_PROBE:-}/generic" ] || { echo "VX_STATE_PROBE names no folder with the state probe plugin"; exit 2; }

# The titles of the main window and of the import wizard.
main='VESTRAK Ombrix'
wizard='Źródło danych'

# How long a state is waited for: far more than any step takes, so that only
# a state that never comes ends the wait.
xkeys_bound_tenths=900

# A last resort on a very busy machine, where a wait's tenths last far
# longer: a script sets VX_DEADLINE (seconds since the epoch) at its start,
# 20 s before the time-out ctest gives it (as VX_TEST_SECONDS), and a wait
# still going then fails with what it waited for instead of being killed
# without a word.
xkeys_out_of_time() { [ -n "${VX_DEADLINE:-}" ] && [ "$EPOCHSECONDS" -ge "$VX_DEADLINE" ]; }

# wait_until <what> <command...>: runs the command every tenth of a second
# until it holds (0) or the bound or the run's time is out; a wait that
# gives up (1) says what it waited for, how long, and why it stopped.
wait_until() {
  local what="$1"; shift
  local from=$EPOCHSECONDS
  for _ in $(seq 1 "$xkeys_bound_tenths"); do
    "$@" && return 0
    if xkeys_out_of_time; then
      "$@" && return 0
      echo "gave up waiting for $what after $((EPOCHSECONDS - from)) s: the run's time is out"
      return 1
    fi
    sleep 0.1
  done
  "$@" && return 0
  echo "gave up waiting for $what after $((EPOCHSECONDS - from)) s"
  return 1
}

start_probed() {
  QT_PLUGIN_PATH="$VX_STATE_PROBE${QT_PLUGIN_PATH:+:$QT_PLUGIN_PATH}" \
    QT_QPA_GENERIC_PLUGINS="vxstateprobe:$state" "$@" &
  pid=$!
}

# The program's state as the probe last wrote it.
probed() { cat "$state" 2>/dev/null; }

# Waits until the state matches the extended regular expression; fails
# with `what` (and the state) when it does not within the bound.
await() {
  local what="$1" re="$2"
  for _ in $(seq 1 "$xkeys_bound_tenths"); do
    grep -qE -- "$re" "$state" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || fail "$what: the program ended"
    xkeys_out_of_time && fail "$what (out of the run's time; the program shows: $(probed))"
    sleep 0.1
  done
  fail "$what (the program shows: $(probed))"
}

# keys_to <window title> <xdotool keys...>: once the window whose title
# starts so has the keys and no transfer holds them, the keys are pressed.
keys_to() {
  local title="$1"; shift
  await "\"$title\" did not get the keys for $*" "^window=$title[^=]* inner=.* busy=0$"
  xdotool key --clearmodifiers "$@"
}

# type_to <window title> <text>: the same for typed text.
type_to() {
  local title="$1"; shift
  await "\"$title\" did not get the keys for the text $*" "^window=$title[^=]* inner=.* busy=0$"
  xdotool type --delay 20 "$@"
}

# The X focus on the window whose title starts so (xdotool's own view, to
# check what the display did by itself).
x_focus_on() {
  local id
  id=$(xdotool getwindowfocus 2>/dev/null) || return 1
  xdotool getwindowname "$id" 2>/dev/null | grep -q "^$1"
}

# A step of the import wizard: keys, then the state they lead to (a regular
# expression matched after the wizard's title).
step() { local what="$1" re="$2"; shift 2; keys_to "$wizard" "$@"; await "$what" "^window=$wizard .*$re"; }
