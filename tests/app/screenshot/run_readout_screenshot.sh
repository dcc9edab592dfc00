#!/usr/bin/env bash
# The real program on a virtual X display reads the fiscal memory of the
# printer emulator (over TCP) as a user would: Funkcje > Import, "Drukarka
# fiskalna", "Pamięć fiskalna", "Aktualny", "Wszystko", Wykonaj, Koniec; then a
# picture of the printouts window with the reports is saved:
#   run_readout_screenshot.sh <program> <grab_screen> <help folder> <emulator> <out.png> [taxi | search | cash <scenario>]
# With "cash" the emulator is the cash register's serving the scenario file,
# and the wizard goes "Kasa fiskalna", "Pamięć fiskalna", Wszystko, Wykonaj,
# Koniec; it passes when the device folder holds the register's three daily
# reports, the periodic report and the device description.
# With "taxi" the emulator is the taximeter's, on the printer link of the
# settings, and the wizard goes "Sulo Taxi", "Wszystko", Wykonaj, Koniec; it
# passes when the device folder holds the record files, the seven daily
# reports, the periodic report and a device description in the taximeter's
# layout.
# With "search" the wizard downloads the printer's electronic copy ("Kopia
# elektroniczna", Aktualny, Wszystko, Wykonaj, Koniec); then, by keys, the
# printouts window goes to "Paragony i Faktury", searches the text
# "serwisowa", picks the third found document, takes the picture and exports
# the found list ("Eksport", into found.csv). It passes when the picture shows
# one line of the document in red (the hit) and the CSV lists the ten
# invoices in order.
# Except with "search", the keys are then tried as a user would once the
# wizard is gone: Ctrl+Tab straight away (the window of the read-out has the
# keys) goes to "Raport okresowy", and Plik > Zapisz must write that tab's
# text, the periodic report byte for byte as stored (range.txt).
# The program runs from a copy in a temporary folder with its own home and a
# config.xml beside it naming the emulator's host and port. Passes when the
# device folder holds the read-out (ten daily reports, the periodic report
# and the device description) and the picture was taken. Each key waits for
# the window that takes it to have the keys, each step for what it leads to:
# the program says what it shows through the state probe (xkeys.sh;
# VX_STATE_PROBE names its folder). Exits 77 (skipped) when no virtual display
# can be started or xdotool is missing.
set -u
prog="$1"; grab="$2"; help="$3"; emulator="$4"; out="$5"; kind="${6:-printer}"; scenario="${7:-}"
# Every wait gives up 20 s before ctest's time-out at the latest, saying what it waited for (xkeys.sh).
[ -n "${VX_TEST_SECONDS:-}" ] && export VX_DEADLINE=$((EPOCHSECONDS + VX_TEST_SECONDS - 20))

command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run missing: skipped"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool missing: skipped"; exit 77; }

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

emu_args=(--tcp --seconds 180)
[ -n "$scenario" ] && emu_args+=(--scenario "$scenario")
"$emulator" "${emu_args[@]}" > "$tmp/emulator.out" &
emu_pid=$!
for _ in $(seq 1 100); do
  grep -q '^tcp ' "$tmp/emulator.out" 2>/dev/null && break
  sleep 0.05
done
read -r _ host port < <(grep '^tcp ' "$tmp/emulator.out")
[ -n "${port:-}" ] || { echo "the emulator named no port"; exit 1; }
printf '<?xml version="1.0"?>\n<Config PortName="COM1" PortTypeID="1" TCPHost="%s" TCPPort="%s" ImportRangeType="4"/>\n' \
  "$host" "$port" > "$tmp/program/config.xml"

cat > "$tmp/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -u
prog="$1"; grab="$2"; out="$3"; data="$4"; kind="$5"; csv="$6"; tabtext="$7"; state="$8"; xkeys="$9"
pid=""
# A failure keeps a picture of the screen as it was, in place of the one expected.
fail() { echo "$*"; "$grab" "$out" 1000 >/dev/null; kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; exit 1; }
source "$xkeys"
start_probed "$prog"

await "the main window did not show with the keys" "^window=$main"
if [ "$kind" = search ]; then
  # The whole screen, as a user searching a year of documents would have it.
  mainid=$(xdotool search --sync --onlyvisible --name "$main" | head -1)
  xdotool windowmove --sync "$mainid" 0 0
  xdotool windowsize --sync "$mainid" 1280 800
fi
keys_to "$main" alt+f
await "Alt+F did not open Funkcje" "popup=MenuFunkcje:"
keys_to "$main" i
await "Funkcje > Import did not open the import wizard" "^window=$wizard .*page=SelectDeviceTypePage "
if [ "$kind" = taxi ]; then
  step "Down did not choose Kasa fiskalna" "focus=DeviceTypeOption2:" Down
  step "Down did not choose Sulo Taxi" "focus=DeviceTypeOption3:" Down
  step "Dalej did not lead to the range" "page=SelectRangePage " alt+d
elif [ "$kind" = cash ]; then
  step "Down did not choose Kasa fiskalna" "focus=DeviceTypeOption2:" Down
  step "Dalej did not lead to the kind of data" "page=SelectDataTypePage " alt+d
  step "Down did not choose Pamięć fiskalna" "focus=DataTypeCB2:" Down
  step "Dalej did not lead to the unique number" "page=SelectUniqueIDPage " alt+d
  step "Dalej did not lead to the range" "page=SelectRangePage " alt+d
elif [ "$kind" = search ]; then
  step "Dalej did not lead to the kind of data" "page=SelectDataTypePage " alt+d   # Kopia elektroniczna
  step "Dalej did not lead to the unique number" "page=SelectUniqueIDPage " alt+d
  step "Dalej did not lead to the range" "page=SelectRangePage " alt+d
else
  step "Dalej did not lead to the kind of data" "page=SelectDataTypePage " alt+d
  step "Down did not choose Pamięć fiskalna" "focus=DataTypeCB2:" Down
  step "Dalej did not lead to the unique number" "page=SelectUniqueIDPage " alt+d
  step "Dalej did not lead to the range" "page=SelectRangePage " alt+d
fi
await "the range page offers no Wykonaj" "^window=$wizard .*default=Wykonaj "
step "Enter (Wykonaj) did not start the read-out" "page=ExecutePage " Return
# The read-out at its end: the wizard offers Koniec and holds the keys no more.
await "the read-out did not come to its end" "^window=$wizard .*page=ExecutePage .*default=Koniec busy=0$"
stored="$data/device.xml"
[ "$kind" = search ] && stored="$data/0001/0010.bz"
[ -f "$stored" ] || fail "the read-out stored nothing in $data"
keys_to "$wizard" Return   # Koniec: the wizard closes, the printouts window stays
# The main window takes the keys back, in the read-out's window.
await "the main window did not take the keys back after the wizard" "^window=$main[^=]* inner=(Rekordy pamięci fiskalnej|Pliki kopii elektronicznej)"
grab_args=()
if [ "$kind" = search ]; then
  keys_to "$main" ctrl+Next      # Pliki -> Paragony i Faktury (an electronic copy has no periodic report)
  keys_to "$main" alt+z          # "Zawiera tekst"
  await "Alt+Z did not reach \"Zawiera tekst\"" "^window=$main .*focus=SearchTextEd:"
  type_to "$main" serwisowa
  keys_to "$main" alt+s          # Szukaj: the found list takes the keys
  await "Szukaj did not give the found list the keys" "^window=$main .*focus=JvDBGrid2:[^ ]*@0/"
  keys_to "$main" Down Down      # the third found document
  await "Down did not reach the third found document" "^window=$main .*focus=JvDBGrid2:[^ ]*@2/"
  grab_args=(red)
fi
shot=$("$grab" "$out" 15000 "${grab_args[@]}")
grabbed=$?
echo "$shot"
if [ "$kind" = search ]; then
  [ "$grabbed" -eq 3 ] && fail "no line of the found document is marked red"
  read -r _ _ _ _ _ redHeight <<< "$shot"
  [ "${redHeight:-99}" -le 24 ] || fail "more than one line is red: $shot"
  keys_to "$main" alt+e          # Eksport: the file dialog
  await "Eksport showed no file dialog" "^window=Eksport do pliku"
  type_to 'Eksport do pliku' "$csv"
  keys_to 'Eksport do pliku' Return
  await "the export dialog did not close" "^window=$main"
  wait_until "the exported file $csv" test -f "$csv" || fail "the export wrote no $csv"
fi
if [ "$kind" != search ]; then
  # The window that shows the read-out has the keys as soon as the wizard is
  # gone: Ctrl+Tab goes to "Raport okresowy" at once, and Plik > Zapisz
  # writes that tab's text.
  keys_to "$main" ctrl+Tab
  keys_to "$main" alt+l
  await "Alt+L did not open Plik" "popup=MenuPlik:"
  keys_to "$main" z
  await "Plik > Zapisz showed no dialog" "^window=Zapisz"
  keys_to Zapisz ctrl+a
  type_to Zapisz "$tabtext"
  keys_to Zapisz Return
  await "the save dialog did not close" "^window=$main"
  wait_until "the saved file $tabtext" test -f "$tabtext" || fail "Zapisz wrote no $tabtext"
  cmp -s "$tabtext" "$data/range.txt" || fail "Ctrl+Tab did not reach \"Raport okresowy\": Zapisz wrote another tab"
fi
kill -0 "$pid" 2>/dev/null || fail "the program ended early"
kill "$pid"
wait "$pid" 2>/dev/null
[ "$grabbed" -eq 0 ] || { echo "nothing was drawn"; exit 1; }
if [ "$kind" = taxi ]; then
  n=$(ls "$data"/*.fmr 2>/dev/null | grep -c '/[0-9]\{4\}\.fmr$')
  [ "$n" -eq 18 ] || { echo "expected 18 record files, found $n"; exit 1; }
  n=$(ls "$data"/*.txt 2>/dev/null | grep -c '/[0-9]\{4\}\.txt$')
  [ "$n" -eq 7 ] || { echo "expected 7 daily reports, found $n"; exit 1; }
  [ -f "$data/range.txt" ] || { echo "no periodic report"; exit 1; }
  grep -q 'TaxiVersion="true"' "$data/device.xml" || { echo "no taximeter layout in device.xml"; exit 1; }
elif [ "$kind" = search ]; then
  # The found list as exported: the ten invoices, numbers 1 to 10, with the buyer's tax id.
  numbers=$(tail -n +2 "$csv" | cut -d';' -f3 | tr -d '"\r' | paste -sd, -)
  [ "$numbers" = "1,2,3,4,5,6,7,8,9,10" ] || { echo "found documents: $numbers"; exit 1; }
  ids=$(tail -n +2 "$csv" | cut -d';' -f4 | tr -d '"\r' | sort -u)
  [ "$ids" = "5260001246" ] || { echo "buyer tax ids: $ids"; exit 1; }
elif [ "$kind" = cash ]; then
  n=$(ls "$data"/*.txt 2>/dev/null | grep -c '/[0-9]\{4\}\.txt$')
  [ "$n" -eq 3 ] || { echo "expected 3 daily reports, found $n"; exit 1; }
  [ -f "$data/range.txt" ] || { echo "no periodic report"; exit 1; }
else
  n=$(ls "$data"/*.txt 2>/dev/null | grep -c '/[0-9]\{4\}\.txt$')
  [ "$n" -eq 10 ] || { echo "expected 10 daily reports, found $n"; exit 1; }
  [ -f "$data/range.txt" ] || { echo "no periodic report"; exit 1; }
fi
INNER
chmod +x "$tmp/inner.sh"

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_DOCUMENTS_DIR="$tmp/home/Documents"
unset QT_QPA_PLATFORM
if ! xvfb-run -a -s "-screen 0 1280x800x24" true >/dev/null 2>&1; then
  echo "Xvfb cannot start here: skipped"
  exit 77
fi
uniqueNo=ABC1234567890
[ "$kind" = taxi ] && uniqueNo=ABC12345678
[ "$kind" = cash ] && uniqueNo=KAS1234567890
store=FMData
[ "$kind" = search ] && store=CDData
xvfb-run -a -s "-screen 0 1280x800x24" "$tmp/inner.sh" "$tmp/program/przegladarka" "$grab" "$out" \
  "$tmp/home/Documents/Vestrak/$store/$uniqueNo" "$kind" "$tmp/found.csv" "$tmp/tab.txt" "$tmp/state" \
  "$(cd "$(dirname "$0")" && pwd)/xkeys.sh"
rc=$?
[ -f "$out" ] && echo "screenshot: $out"
exit $rc
