#!/bin/sh
# Runs a Windows program of the cross build under wine.
#
# The first program of a wine session starts wine's own services, and they
# keep that program's standard output and error open until the session ends;
# a test runner that reads them would wait. So the session is started here
# with nothing attached, and kept for a minute after its last program, which
# also spares every test the seconds that starting a session costs.
wineserver -p60 </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1
exec wine "$@"
