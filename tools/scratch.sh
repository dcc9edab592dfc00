# Sourced by tools/test and tools/sanitize: runs ctest (in the current folder,
# with the arguments given) with a temporary folder of its own, and a
# runtime folder where the session has none; both are removed afterwards,
# after listing whatever a test left in the temporary folder (a test killed
# at its time-out cannot clean up), so nothing of the tests stays in /tmp.
# Returns ctest's exit code.
vx_ctest_in_scratch() {
  vx_scratch="$(mktemp -d "${TMPDIR:-/tmp}/vx-tests.XXXXXX")"
  trap 'rm -rf "$vx_scratch"' EXIT
  mkdir -m 700 "$vx_scratch/tmp" "$vx_scratch/runtime"
  local rc=0 left
  # Qt makes a runtime folder in the temporary folder when the session has none.
  XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$vx_scratch/runtime}" TMPDIR="$vx_scratch/tmp" ctest "$@" || rc=$?
  left="$(find "$vx_scratch/tmp" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)"
  if [ -n "$left" ]; then
    echo "Tests left these in the temporary folder (removed now):" >&2
    printf '  %s\n' $left >&2
  fi
  rm -rf "$vx_scratch"
  trap - EXIT
  return "$rc"
}
