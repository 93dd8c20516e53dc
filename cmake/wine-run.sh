#!/bin/sh
# Runs a Windows program of the cross build under wine.
#
# The first program of a wine session starts wine's own services, and they
# keep that program's standard output and error open until the session ends;
# a test runner that reads them would wait. So the session is started here
# with nothing attached, and kept for a minute after its last program, which
# also spares every test the seconds that starting a session costs. Tests run
# side by side: one at a time starts the session (under a lock beside the
# prefix), so that no program starts while another is still setting it up.
# .ci/windows starts a session for the whole suite before the first test, and
# then this finds it running.
prefix="${WINEPREFIX:-$HOME/.wine}"
mkdir -p "$(dirname "$prefix")"
flock "$prefix.lock" sh -c 'wineserver -p60 </dev/null >/dev/null 2>&1; wineboot </dev/null >/dev/null 2>&1'

# wine has been seen to crash as a test program ends, after the program
# has told that its tests passed. Only such a run is run once more, and the
# log says so; any other result stands as it is.
output="$(mktemp)" status="$(mktemp)"
trap 'rm -f "$output" "$status"' EXIT
{
  wine "$@"
  echo $? >"$status"
} | tee "$output"
code="$(cat "$status")"
if [ "$code" -gt 128 ] && grep -q '^\[  PASSED  \]' "$output" &&
  ! grep -q '^\[  FAILED  \]' "$output"; then
  echo "wine-run.sh: the program ended by signal $((code - 128)) after its tests had passed;" \
    "it is run once more" >&2
  wine "$@"
  code=$?
fi
exit "$code"
