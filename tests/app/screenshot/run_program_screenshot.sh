#!/usr/bin/env bash
# Starts the real program on a virtual X display, linked to the fiscal printer
# emulator over a pseudo-terminal, and saves a picture of what it shows:
#   run_program_screenshot.sh <program> <grab_screen> <help folder> <emulator> <out.png>
# The program runs from a copy in a temporary folder with its own home and a
# config.xml beside it that names the emulator's port, so it reads and writes
# no settings of the user. Passes when the window was drawn, the program
# still runs, and it holds the emulator's port open (the link set up at
# start-up). Exits 77 (skipped) when no virtual display can be started.
set -u
prog="$1"; grab="$2"; help="$3"; emulator="$4"; out="$5"

command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run missing: skipped"; exit 77; }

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

# The emulated printer on a pseudo-terminal; its first line names the port.
"$emulator" --pty --seconds 120 > "$tmp/emulator.out" &
emu_pid=$!
for _ in $(seq 1 100); do
  grep -q '^pty ' "$tmp/emulator.out" 2>/dev/null && break
  sleep 0.05
done
pty="$(sed -n 's/^pty //p' "$tmp/emulator.out")"
[ -n "$pty" ] || { echo "the emulator named no port"; exit 1; }
printf '<?xml version="1.0"?>\n<Config PortName="%s" PortTypeID="0"/>\n' "$pty" > "$tmp/program/config.xml"

cat > "$tmp/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -u
prog="$1"; grab="$2"; out="$3"; pty="$4"
"$prog" &
pid=$!
"$grab" "$out" 15000
grabbed=$?
linked=1
if kill -0 "$pid" 2>/dev/null; then
  alive=0
  for fd in /proc/"$pid"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" = "$pty" ] && linked=0
  done
  [ "$linked" -eq 0 ] || echo "the program does not hold $pty open"
  kill "$pid"
  wait "$pid" 2>/dev/null
else
  alive=1
  wait "$pid"; echo "the program ended early with status $?"
fi
[ "$grabbed" -eq 0 ] || echo "nothing was drawn"
[ "$grabbed" -eq 0 ] && [ "$alive" -eq 0 ] && [ "$linked" -eq 0 ]
INNER
chmod +x "$tmp/inner.sh"

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_DOCUMENTS_DIR="$tmp/home/Documents"
unset QT_QPA_PLATFORM
# Probe the display first: a machine where Xvfb cannot start skips the test.
if ! xvfb-run -a -s "-screen 0 1280x800x24" true >/dev/null 2>&1; then
  echo "Xvfb cannot start here: skipped"
  exit 77
fi
xvfb-run -a -s "-screen 0 1280x800x24" "$tmp/inner.sh" "$tmp/program/przegladarka" "$grab" "$out" "$pty"
rc=$?
[ -f "$out" ] && echo "screenshot: $out"
exit $rc
