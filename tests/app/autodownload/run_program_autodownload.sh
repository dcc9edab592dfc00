#!/usr/bin/env bash
# The real program left to itself: a config.xml beside it switches the
# automatic download on (every 10 s, into a folder of its own, "Zamknij
# program po odebraniu danych") against the fiscal printer emulator on TCP.
# Passes when the program stores the emulator's electronic copy there and
# ends by itself within a minute:
#   run_program_autodownload.sh <program> <emulator> [unwritable]
# With "unwritable" the program's folder and its config.xml cannot be
# written ("Zamknij gdy brak danych" in place of "Zamknij program po odebraniu
# danych"): the settings cannot be saved at the end, which the program says
# on its error output, and it still ends by itself. With "unreadvalue" the
# config.xml holds a time-out the program cannot use (Timeout="50"): no box
# holds the start, the error output names the value in Polish, the program
# downloads with the time-out it takes instead and ends by itself, and the
# file keeps the user's text.
set -u
prog="$1"; emulator="$2"; mode="${3:-}"

tmp="$(mktemp -d)"
export TMPDIR="$tmp" # what the program leaves when it is ended goes with this folder
emu_pid=""; pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null && wait "$emu_pid" 2>/dev/null
  chmod -R u+w "$tmp" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir -p "$tmp/program" "$tmp/home/Documents" "$tmp/runtime" "$tmp/odbior" "$tmp/served"
chmod 700 "$tmp/runtime"
cp "$prog" "$tmp/program/przegladarka"

"$emulator" --write-ecopy "$tmp/served" --sample-reports 4 > /dev/null || { echo "the emulator wrote no copy"; exit 1; }
"$emulator" --tcp --seconds 120 --sample-reports 4 > "$tmp/emulator.out" &
emu_pid=$!
for _ in $(seq 1 100); do
  grep -q '^tcp ' "$tmp/emulator.out" 2>/dev/null && break
  sleep 0.05
done
port="$(sed -n 's/^tcp [^ ]* //p' "$tmp/emulator.out")"
[ -n "$port" ] || { echo "the emulator named no port"; exit 1; }
close='CloseAfterDownload="true"'
[ "$mode" = unwritable ] && close='CloseIfNoData="true"'
[ "$mode" = unreadvalue ] && close="$close Timeout=\"50\""
printf '<?xml version="1.0"?>\n<Config PortTypeID="1" TCPHost="127.0.0.1" TCPPort="%s" AutoDownload="true" AutoDownloadInteval="10" DeviceType="0" Directory="%s" %s/>\n' \
  "$port" "$tmp/odbior" "$close" > "$tmp/program/config.xml"
run=()
if [ "$mode" = unwritable ]; then
  cp "$tmp/program/config.xml" "$tmp/config.before"
  chmod a-w "$tmp/program/config.xml" "$tmp/program"
  # Root writes wherever it likes; without these capabilities it goes by the
  # permissions, as any user does.
  [ "$(id -u)" -eq 0 ] && run=(setpriv --bounding-set=-dac_override,-dac_read_search)
fi

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_DOCUMENTS_DIR="$tmp/home/Documents" QT_QPA_PLATFORM=offscreen
"${run[@]}" "$tmp/program/przegladarka" > "$tmp/program.out" 2>&1 &
pid=$!
# The program ends by itself once it has stored the copy: waited for until
# 20 s before ctest's time-out (VX_TEST_SECONDS), a minute without one.
ended=1
from=$EPOCHSECONDS
bound=$(( ${VX_TEST_SECONDS:-80} - 20 ))
while [ $((EPOCHSECONDS - from)) -lt "$bound" ]; do
  if ! kill -0 "$pid" 2>/dev/null; then ended=0; break; fi
  sleep 0.1
done
if [ "$ended" -ne 0 ]; then
  echo "gave up waiting $((EPOCHSECONDS - from)) s for the program to store the copy and end by itself"
  cat "$tmp/program.out"; exit 1
fi
wait "$pid"; rc=$?; pid=""
[ "$rc" -eq 0 ] || { echo "the program ended with status $rc"; cat "$tmp/program.out"; exit 1; }
dev="$(find "$tmp/odbior" -mindepth 1 -maxdepth 1 -type d ! -name '.*' | head -1)"
[ -n "$dev" ] || { echo "nothing was stored under the folder"; exit 1; }
for f in 0001/0001.bz 0001/0002.bz 0001/0003.bz 0001/0004.bz id.txt idhist.txt; do
  cmp -s "$dev/$f" "$tmp/served/$f" || { echo "$f differs from what the emulator served"; exit 1; }
done
if [ "$mode" = unwritable ]; then
  grep -q 'Nie można zapisać ustawień programu w pliku' "$tmp/program.out" || {
    echo "the failed save of the settings was not told on the error output"; cat "$tmp/program.out"; exit 1; }
  cmp -s "$tmp/program/config.xml" "$tmp/config.before" || { echo "config.xml changed"; exit 1; }
fi
if [ "$mode" = unreadvalue ]; then
  grep -q 'config.xml: .*atrybut „Timeout”: wartość „50” leży poza zakresem od 100 do 3600000; przyjęto 10000\.' "$tmp/program.out" || {
    echo "the value that did not read was not named on the error output"; cat "$tmp/program.out"; exit 1; }
  grep -q ' Timeout="50"' "$tmp/program/config.xml" || { echo "config.xml lost the user's text"; cat "$tmp/program/config.xml"; exit 1; }
fi
echo "stored in $dev and ended by itself"
