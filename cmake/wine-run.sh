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
# A session found running (wineserver then exits with 2) was set up by the
# one that started it, so its services are not started again: that would
# cost a wine process for each test, one test at a time under the lock.
# .ci/windows starts a session for the whole suite before the first test,
# and then this finds it running. wineboot is started by the loader that
# starts the program, the one that suits the prefix.

# The machine in a program's PE header, as hex: 8664 for x86-64, 014c for x86.
pe_machine() {
  header_at="$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')"
  [ -n "$header_at" ] && od -An -tx2 -j"$((header_at + 4))" -N2 "$1" 2>/dev/null | tr -d ' '
}

# A 64-bit program is given to wine's 64-bit loader. `wine` is the 32-bit
# one: it hands a 64-bit program to start.exe, which starts it as a second
# process, and under load that start fails now and then ("ShellExecuteEx
# failed: Internal error." and exit status 1, the program never ran).
loader=wine
wine64="$(command -v wine64 || echo /usr/lib/wine/wine64)"
if [ -f "$1" ] && [ "$(pe_machine "$1")" = 8664 ] && [ -x "$wine64" ]; then
  loader="$wine64"
fi

prefix="${WINEPREFIX:-$HOME/.wine}"
mkdir -p "$(dirname "$prefix")"
flock "$prefix.lock" sh -c 'if wineserver -p60 </dev/null >/dev/null 2>&1; then
  "$1" wineboot </dev/null >/dev/null 2>&1; fi' sh "$loader"

# wine itself fails now and then, beside a program that did its work: it
# crashes as a program ends, after every test the program ran had passed,
# or, started through start.exe, it cannot start the program at all. Only
# such a run is run again, at most twice, and the log says so; any other
# result stands as it is, and so does a run that printed anything else.
output="$(mktemp)" status="$(mktemp)"
trap 'rm -f "$output" "$status"' EXIT
run() {
  {
    "$loader" "$@"
    echo $? >"$status"
  } | tee "$output"
  code="$(cat "$status")"
}
# Every test that the program began has passed, and one at least.
passed() {
  began="$(grep -c '^\[ RUN      \]' "$output")"
  [ "$began" -gt 0 ] && [ "$(grep -c '^\[       OK \]' "$output")" -eq "$began" ] &&
    ! grep -q '^\[  FAILED  \]' "$output"
}
# All that was printed is start.exe's report that it could not start it.
not_started() {
  grep -q '^ShellExecuteEx failed: ' "$output" &&
    ! tr -d '\r' <"$output" | grep -v -e '^$' -e '^ShellExecuteEx failed: ' \
      -e '^Application could not be started, or no application associated with the specified file\.$' |
      grep -q .
}
run "$@"
for again in 1 2; do
  if [ "$code" -gt 128 ] && passed; then
    echo "wine-run.sh: wine ended by signal $((code - 128)) after the program's tests had passed;" \
      "it is run again" >&2
  elif [ "$code" -ne 0 ] && not_started; then
    echo "wine-run.sh: wine could not start the program (exit status $code, nothing of the" \
      "program's printed); it is run again" >&2
  else
    break
  fi
  run "$@"
done
exit "$code"
