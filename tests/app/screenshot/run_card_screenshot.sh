#!/usr/bin/env bash
# The card-reader road of the real program on a virtual X display, by keys
# alone: a card folder laid out as a printer's card holds it
# (~/karta/KAR12345.678, the printer emulator's sample written out), then
# Funkcje > Import, Alt+C "Czytnik kart", Dalej; on the folder page the
# folder is typed into the tree ("karta", searched as the tree's current
# folder moves there), Enter (Dalej), Enter (Wykonaj), Enter (Koniec); a
# picture of the printouts window is saved:
#   run_card_screenshot.sh <program> <grab_screen> <help folder> <printer emulator> <out.png>
# Passes when the card's ten daily reports were copied into the data folder
# (CDData/KAR12345678/0001/...) and the picture was taken. Exits 77 (skipped)
# when no virtual display can be started or xdotool is missing.
set -u
prog="$1"; grab="$2"; help="$3"; emulator="$4"; out="$5"

command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run missing: skipped"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool missing: skipped"; exit 77; }

tmp="$(mktemp -d)"
export TMPDIR="$tmp" # what the program leaves when it is ended goes with this folder
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/program" "$tmp/home/Documents" "$tmp/runtime"
chmod 700 "$tmp/runtime"
cp "$prog" "$tmp/program/przegladarka"
cp -r "$help" "$tmp/program/OmbrixPomoc"
printf '<?xml version="1.0"?>\n<Config ImportRangeType="4"/>\n' > "$tmp/program/config.xml"
"$emulator" --unique-no KAR12345678 --write-ecopy "$tmp/home/karta/KAR12345.678" >/dev/null \
  || { echo "the emulator wrote no card folder"; exit 1; }

cat > "$tmp/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -u
prog="$1"; grab="$2"; out="$3"; data="$4"
"$prog" &
pid=$!
# A failure keeps a picture of the screen as it was, in place of the one expected.
fail() { echo "$*"; "$grab" "$out" 1000 >/dev/null; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; exit 1; }
key() { xdotool key --clearmodifiers "$@"; sleep 0.4; }

main=$(xdotool search --sync --onlyvisible --name 'VESTRAK Ombrix' | head -1)
[ -n "$main" ] || fail "the main window did not show"
sleep 1
xdotool windowfocus --sync "$main"
key alt+f
key i
wizard=$(timeout 10 xdotool search --sync --onlyvisible --name 'danych' | head -1)
[ -n "$wizard" ] || fail "the import wizard did not show"
xdotool windowfocus --sync "$wizard"
sleep 0.5
key alt+c          # "Czytnik kart"
key alt+d          # Dalej: the folder page, the tree open on the home folder
sleep 1.5          # the tree lists the home folder's folders
xdotool type --delay 80 karta
sleep 1
"$grab" "${out%.png}-folder.png" 5000 >/dev/null   # the folder page, the card's device folder found
key Return         # the folder holds a device folder: Dalej, the range page ("Wszystko")
key Return         # Wykonaj: the card's files are copied in
stored="$data/0001/0010.bz"
for _ in $(seq 1 80); do
  [ -f "$stored" ] && break
  sleep 0.25
done
[ -f "$stored" ] || fail "the card's files were not copied into $data"
sleep 1
xdotool windowfocus --sync "$wizard" 2>/dev/null
key Return         # Koniec: the wizard closes, the printouts window stays
sleep 1
shot=$("$grab" "$out" 15000)
grabbed=$?
echo "$shot"
kill -0 "$pid" 2>/dev/null || fail "the program ended early"
kill "$pid"
wait "$pid" 2>/dev/null
[ "$grabbed" -eq 0 ] || { echo "nothing was drawn"; exit 1; }
n=$(find "$data" -name '[0-9][0-9][0-9][0-9].bz' | wc -l)
[ "$n" -eq 10 ] || { echo "expected 10 daily reports copied, found $n"; exit 1; }
INNER
chmod +x "$tmp/inner.sh"

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_DOCUMENTS_DIR="$tmp/home/Documents"
unset QT_QPA_PLATFORM
if ! xvfb-run -a -s "-screen 0 1280x800x24" true >/dev/null 2>&1; then
  echo "Xvfb cannot start here: skipped"
  exit 77
fi
xvfb-run -a -s "-screen 0 1280x800x24" "$tmp/inner.sh" "$tmp/program/przegladarka" "$grab" "$out" \
  "$tmp/home/Documents/Vestrak/CDData/KAR12345678"
rc=$?
[ -f "$out" ] && echo "screenshot: $out"
exit $rc
