#!/usr/bin/env bash
# The keys of the real program after its dialogs close, on a virtual X display
# with no window manager (nothing there gives or passes the focus), pressed as
# real keys with nothing moving the focus by hand, not even at the start:
#   Plik > Nowy, "Raport dobowy", Enter; Alt+S presses "Sprawdź" (the empty
#   fields bring the box "Błędne dane"); Enter closes the box;
#   Alt+L opens Plik again: Nowy, "Paragon lub faktura", Enter; Alt+S again;
#   Plik > Otwórz, Qt's file dialog closed with Esc; Alt+L, Nowy shows once more;
#   F1 opens the help window, Esc closes it, Alt+L, Nowy shows again;
#   Narzędzia > Ustawienia, F1 there, Esc closes the help, Esc closes Ustawienia.
#   run_dialog_keys.sh <program> <grab_screen> <help folder> <out.png>
# The picture (the daily-report window with its box) is saved in out.png, or
# the screen as it was when a step failed. Exits 77 (skipped) when no virtual
# display can be started or xdotool is missing.
set -u
prog="$1"; grab="$2"; help="$3"; out="$4"

command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run missing: skipped"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool missing: skipped"; exit 77; }

tmp="$(mktemp -d)"
export TMPDIR="$tmp" # what the program leaves when it is ended goes with this folder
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
fail() { echo "$*"; "$grab" "$out" 1000 >/dev/null; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; exit 1; }
key() { xdotool key --clearmodifiers "$@"; sleep 0.5; }
# A window of the program whose title starts so, shown within 5 s.
shown() { timeout 5 xdotool search --sync --onlyvisible --name "^$1" 2>/dev/null | head -1; }
gone() {
  for _ in $(seq 1 50); do
    [ -z "$(xdotool search --onlyvisible --name "^$1" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}

main=$(xdotool search --sync --onlyvisible --name 'VESTRAK Ombrix' | head -1)
[ -n "$main" ] || fail "the main window did not show"
# The start: the main window takes the keys by itself (within 10 s).
for _ in $(seq 1 100); do
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$main" ] && break
  sleep 0.1
done
[ "$(xdotool getwindowfocus 2>/dev/null)" = "$main" ] || fail "the main window did not take the keys at the start"
sleep 1

# Plik > Nowy, the kind of document picked by `pick` (keys), Enter.
new_document() {
  local what="$1"; shift
  key alt+l
  key n
  [ -n "$(shown Nowy)" ] || fail "$what: Alt+L, N did not open \"Nowy\""
  [ $# -gt 0 ] && key "$@"
  key Return
  gone Nowy || fail "$what: \"Nowy\" did not close"
}
# Alt+S in the check window: "Sprawdź" on empty fields shows its box.
check_empty() {
  key alt+s
  [ -n "$(shown 'Błędne dane')" ] || fail "$1: Alt+S did not press \"Sprawdź\" after \"Nowy\" closed"
}

new_document "Raport dobowy" Down
check_empty "Raport dobowy"
"$grab" "$out" 5000 >/dev/null || fail "nothing was drawn"
key Return
gone 'Błędne dane' || fail "Enter did not close the box"

new_document "Paragon lub faktura"
check_empty "Paragon lub faktura"
key Return
gone 'Błędne dane' || fail "Enter did not close the box"

# Qt's own file dialog, closed with Esc.
key alt+l
key r
[ -n "$(shown Otwórz)" ] || fail "Plik > Otwórz did not open the file dialog"
key Escape
gone Otwórz || fail "Esc did not close the file dialog"
key alt+l
key n
[ -n "$(shown Nowy)" ] || fail "Alt+L, N did not open \"Nowy\" after the file dialog closed"
key Escape
gone Nowy || fail "Esc did not close \"Nowy\""

# The help window, asked for from the main window and from a dialog.
key F1
[ -n "$(shown 'Pomoc - ')" ] || fail "F1 did not open the help window"
key Escape
gone 'Pomoc - ' || fail "Esc did not close the help window"
key alt+l
key n
[ -n "$(shown Nowy)" ] || fail "Alt+L, N did not open \"Nowy\" after the help window closed"
key Escape
gone Nowy || fail "Esc did not close \"Nowy\""
key alt+n
key u
[ -n "$(shown Ustawienia)" ] || fail "Alt+N, U did not open \"Ustawienia\""
key F1
[ -n "$(shown 'Pomoc - Ustawienia')" ] || fail "F1 in \"Ustawienia\" did not open its help page"
key Escape
gone 'Pomoc - ' || fail "Esc did not close the help window over \"Ustawienia\""
key Escape
gone Ustawienia || fail "Esc did not close \"Ustawienia\" after its help window closed"

kill -0 "$pid" 2>/dev/null || fail "the program ended early"
kill "$pid"
wait "$pid" 2>/dev/null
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
xvfb-run -a -s "-screen 0 1280x800x24" "$tmp/inner.sh" "$tmp/program/przegladarka" "$grab" "$out"
rc=$?
[ -f "$out" ] && echo "screenshot: $out"
exit $rc
