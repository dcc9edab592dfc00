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
# (CDData/KAR12345678/0001/...) and the picture was taken. Each key waits
# for the window that takes it to have the keys, each step for what it leads
# to: the program says what it shows through the state probe (xkeys.sh;
# VX_STATE_PROBE names its folder). Exits 77 (skipped) when no virtual display
# can be started or xdotool is missing.
set -u
prog="$1"; grab="$2"; help="$3"; emulator="$4"; out="$5"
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
printf '<?xml version="1.0"?>\n<Config ImportRangeType="4"/>\n' > "$tmp/program/config.xml"
"$emulator" --unique-no KAR12345678 --write-ecopy "$tmp/home/karta/KAR12345.678" >/dev/null \
  || { echo "the emulator wrote no card folder"; exit 1; }

cat > "$tmp/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -u
prog="$1"; grab="$2"; out="$3"; data="$4"; state="$5"; xkeys="$6"
pid=""
fail() { echo "$*"; "$grab" "$out" 1000 >/dev/null; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; exit 1; }
source "$xkeys"
start_probed "$prog"

await "the main window did not show with the keys" "^window=$main"
keys_to "$main" alt+f
await "Alt+F did not open Funkcje" "popup=MenuFunkcje:"
keys_to "$main" i
await "Funkcje > Import did not open the import wizard" "^window=$wizard .*page=SelectDeviceTypePage "
step "Alt+C did not choose Czytnik kart" "focus=DeviceTypeOption4:" alt+c
# Dalej: the folder page, the tree open on the home folder with its folders listed.
step "Dalej did not lead to the folder tree with the home folder's folders" \
  "focus=DirectoryListBox:[^ ]*/([2-9]|[1-9][0-9]+) page=SelectDirPage " alt+d
type_to "$wizard" karta
await "typing \"karta\" in the tree did not find the card's device folder" "^window=$wizard .*page=SelectDirPage .*default=Dalej "
"$grab" "${out%.png}-folder.png" 5000 >/dev/null   # the folder page, the card's device folder found
step "Enter (Dalej) did not lead to the range" "page=SelectRangePage .*default=Wykonaj " Return
step "Enter (Wykonaj) did not start copying" "page=ExecutePage " Return
await "the copying did not come to its end" "^window=$wizard .*page=ExecutePage .*default=Koniec busy=0$"
[ -f "$data/0001/0010.bz" ] || fail "the card's files were not copied into $data"
keys_to "$wizard" Return   # Koniec: the wizard closes, the printouts window stays
await "the main window did not take the keys back after the wizard" "^window=$main[^=]* inner=Pliki kopii elektronicznej"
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
  "$tmp/home/Documents/Vestrak/CDData/KAR12345678" "$tmp/state" "$(cd "$(dirname "$0")" && pwd)/xkeys.sh"
rc=$?
[ -f "$out" ] && echo "screenshot: $out"
exit $rc
