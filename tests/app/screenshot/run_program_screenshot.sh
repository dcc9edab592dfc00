#!/usr/bin/env bash
# Starts the real program on a virtual X display and saves a picture of what
# it shows: run_program_screenshot.sh <program> <grab_screen> <help folder> <out.png>
# The program runs from a copy in a temporary folder with its own home, so it
# reads and writes no settings of the user. Exits 77 (skipped) when no
# virtual display can be started.
set -u
prog="$1"; grab="$2"; help="$3"; out="$4"

command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run missing: skipped"; exit 77; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/program" "$tmp/home/Documents" "$tmp/runtime"
chmod 700 "$tmp/runtime"
cp "$prog" "$tmp/program/przegladarka"
cp -r "$help" "$tmp/program/OmbrixPomoc"

cat > "$tmp/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -u
prog="$1"; grab="$2"; out="$3"
"$prog" &
pid=$!
"$grab" "$out" 15000
grabbed=$?
if kill -0 "$pid" 2>/dev/null; then
  alive=0
  kill "$pid"
  wait "$pid" 2>/dev/null
else
  alive=1
  wait "$pid"; echo "the program ended early with status $?"
fi
[ "$grabbed" -eq 0 ] && [ "$alive" -eq 0 ]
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
xvfb-run -a -s "-screen 0 1280x800x24" "$tmp/inner.sh" "$tmp/program/przegladarka" "$grab" "$out"
rc=$?
[ -f "$out" ] && echo "screenshot: $out"
exit $rc
