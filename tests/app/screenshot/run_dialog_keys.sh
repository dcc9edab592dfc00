#!/usr/bin/env bash
# The keys of the real program after its dialogs close, on a virtual X display
# with no window manager (nothing there gives or passes the focus), pressed as
# real keys with nothing moving the focus by hand, not even at the start:
#   Plik > Nowy, "Raport dobowy", Enter; Alt+S presses "Sprawdź" (the empty
#   fields bring the box "Błędne dane"); Enter closes the box; Alt+L opens
#   Plik and one Esc closes it, the keys back where they were;
#   Alt+L opens Plik again: Nowy, "Paragon lub faktura", Enter; Alt+S again;
#   Plik > Otwórz, Qt's file dialog closed with Esc; Alt+L, Nowy shows once more;
#   F1 opens the help window, Esc closes it, Alt+L, Nowy shows again;
#   Narzędzia > Ustawienia, F1 there, Esc closes the help, Esc closes Ustawienia;
#   Alt+F4 ends the program (no window manager takes that key here).
#   run_dialog_keys.sh <program> <grab_screen> <help folder> <out.png>
# Each key waits for the window that takes it to have the keys, each step for
# what it leads to (the program says what it shows through the state probe,
# xkeys.sh; VX_STATE_PROBE names its folder). The picture (the daily-report
# window with its box) is saved in out.png, or the screen as it was when a
# step failed. Exits 77 (skipped) when no virtual
# display can be started or xdotool is missing.
set -u
prog="$1"; grab="$2"; help="$3"; out="$4"
# Every wait gives up 20 s before ctest's time-out at the latest, saying what it waited for (xkeys.sh).
[ -n "${VX_TEST_SECONDS:-}" ] && export VX_DEADLINE=$((EPOCHSECONDS + VX_TEST_SECONDS - 20))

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
prog="$1"; grab="$2"; out="$3"; state="$4"; xkeys="$5"
pid=""
fail() { echo "$*"; "$grab" "$out" 1000 >/dev/null; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; exit 1; }
source "$xkeys"
# A window of the program whose title starts so, gone from the screen.
offScreen() { [ -z "$(xdotool search --onlyvisible --name "^$1" 2>/dev/null)" ]; }
gone() { wait_until "\"$1\" to leave the screen" offScreen "$1"; }
start_probed "$prog"

# The start: the main window takes the keys by itself, the display's focus too.
await "the main window did not take the keys at the start" "^window=$main"
x_focus_on "$main" || fail "the main window has the keys, the display's focus is elsewhere"

# Plik > Nowy, the kind of document picked by keys (Down, or none), Enter:
# the check window `inner` opens with the keys.
new_document() {
  local what="$1" inner="$2"; shift 2
  keys_to "$main" alt+l
  await "$what: Alt+L did not open Plik" "popup=MenuPlik:"
  keys_to "$main" n
  await "$what: Alt+L, N did not open \"Nowy\"" "^window=Nowy inner=- focus=ReceiptRG:"
  if [ $# -gt 0 ]; then
    keys_to Nowy "$@"
    await "$what: $* did not choose it in \"Nowy\"" "^window=Nowy inner=- focus=ReportRG:"
  fi
  keys_to Nowy Return
  gone Nowy || fail "$what: \"Nowy\" did not close"
  await "$what: the main window did not take the keys back with the new window" "^window=$main[^=]* inner=$inner "
}
# Alt+S in the check window: "Sprawdź" on empty fields shows its box.
check_empty() {
  keys_to "$main" alt+s
  await "$1: Alt+S did not press \"Sprawdź\" after \"Nowy\" closed" "^window=Błędne dane"
}
# Enter or Esc closes the window `title` and the keys go back to `to`.
close_with() {
  local key="$1" title="$2" to="$3"
  keys_to "$title" "$key"
  gone "$title" || fail "$key did not close \"$title\""
  await "the keys did not come back to \"$to\" after \"$title\" closed" "^window=$to"
}

new_document "Raport dobowy" "Weryfikacja Raportu Dobowego" Down
check_empty "Raport dobowy"
"$grab" "$out" 5000 >/dev/null || fail "nothing was drawn"
close_with Return 'Błędne dane' "$main"

# One Esc that closes a menu gives the keys back to where they were, not to
# the menu bar (which would take the next letter typed for a menu's).
before=$(probed | grep -o 'focus=[^ ]*')
keys_to "$main" alt+l
await "Alt+L did not open Plik over the check window" "popup=MenuPlik:"
keys_to "$main" Escape
await "Esc closed Plik but the keys did not go back to the check window ($before)" \
  "^window=$main[^=]* inner=Weryfikacja Raportu Dobowego $before page=[^ ]* popup=- "

new_document "Paragon lub faktura" "Weryfikacja Paragonu / Faktury"
check_empty "Paragon lub faktura"
close_with Return 'Błędne dane' "$main"

# Qt's own file dialog, closed with Esc.
keys_to "$main" alt+l
await "Alt+L did not open Plik" "popup=MenuPlik:"
keys_to "$main" r
await "Plik > Otwórz did not open the file dialog" "^window=Otwórz"
close_with Escape Otwórz "$main"
keys_to "$main" alt+l
await "Alt+L did not open Plik after the file dialog closed" "popup=MenuPlik:"
keys_to "$main" n
await "Alt+L, N did not open \"Nowy\" after the file dialog closed" "^window=Nowy"
close_with Escape Nowy "$main"

# The help window, asked for from the main window and from a dialog.
keys_to "$main" F1
await "F1 did not open the help window" "^window=Pomoc - "
close_with Escape 'Pomoc - ' "$main"
keys_to "$main" alt+l
await "Alt+L did not open Plik after the help window closed" "popup=MenuPlik:"
keys_to "$main" n
await "Alt+L, N did not open \"Nowy\" after the help window closed" "^window=Nowy"
close_with Escape Nowy "$main"
keys_to "$main" alt+n
await "Alt+N did not open Narzędzia" "popup=MenuNarzedzia:"
keys_to "$main" u
await "Alt+N, U did not open \"Ustawienia\"" "^window=Ustawienia"
keys_to Ustawienia F1
await "F1 in \"Ustawienia\" did not open its help page" "^window=Pomoc - Ustawienia"
close_with Escape 'Pomoc - ' Ustawienia
close_with Escape Ustawienia "$main"

# Alt+F4 ends the program: with no window manager it is the program's own key.
kill -0 "$pid" 2>/dev/null || fail "the program ended early"
keys_to "$main" alt+F4
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_until "the program to end" ended || fail "Alt+F4 did not end the program"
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
xvfb-run -a -s "-screen 0 1280x800x24" "$tmp/inner.sh" "$tmp/program/przegladarka" "$grab" "$out" "$tmp/state" \
  "$(cd "$(dirname "$0")" && pwd)/xkeys.sh"
rc=$?
[ -f "$out" ] && echo "screenshot: $out"
exit $rc
