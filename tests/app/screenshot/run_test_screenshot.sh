#!/usr/bin/env bash
# Runs window tests on a virtual X display, so that they can save a picture
# of what a person would see: run_test_screenshot.sh <test program> <gtest filter> [WxH]
# The screen is 1280x800 unless WxH names another size. The tests save their
# pictures themselves (into VX_BUILD). Exits 77 (skipped) when no virtual
# display can be started.
set -u
prog="$1"; filter="$2"; screen="${3:-1280x800}"

command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run missing: skipped"; exit 77; }
tmp="$(mktemp -d)"
export TMPDIR="$tmp" # what the program leaves when it is ended goes with this folder
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/runtime"
chmod 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime"
if ! xvfb-run -a -s "-screen 0 1280x800x24" true >/dev/null 2>&1; then
  echo "Xvfb cannot start here: skipped"
  exit 77
fi
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${screen}x24" "$prog" --gtest_filter="$filter" --gtest_also_run_disabled_tests
