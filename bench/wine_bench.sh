#!/usr/bin/env bash
# Times the Windows builds' tally.exe under wine on the bench logs (a 1 MiB
# and a 100 MiB log from make_log), once per way of scanning that the build
# can choose (TALLY_BLOCK_WALK), the median of ROUNDS runs (default 5). The 64-bit
# build runs in build-windows/'s prefix, the 32-bit one in build-windows32/'s.
# It builds nothing: it wants build/ (for make_log and tlinst) and the two
# Windows builds.
#
#   bench/wine_bench.sh
set -euo pipefail
export LC_ALL=C WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${ROUNDS:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/tally-wine-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

for size in 1048576 104857600; do
  mkdir -p "$work/$size"
  "$root/build/bench/make_log" "$size" 1 "$work/$size/CALLERS.LOG"
  (cd "$work/$size" && "$root/build/src/tlinst/tlinst" --log-dir= --ansi-report R.ANS \
    --plain-report R.TXT --show all >/dev/null)
done

now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-7s %-9s %10s %12s\n' build matcher "1 MiB ms" "100 MiB ms"
for build in windows:win64:portable windows32:win32:portable; do
  IFS=: read -r dir arch matchers <<<"$build"
  export WINEPREFIX="$root/build-$dir/wine" WINEARCH=$arch
  wineserver -p60 </dev/null >/dev/null 2>&1 || true
  wineboot </dev/null >/dev/null 2>&1 || true
  for matcher in ${matchers//,/ }; do
    line=$(printf '%-7s %-9s' "$dir" "$matcher")
    for size in 1048576 104857600; do
      cd "$work/$size"
      TALLY_BLOCK_WALK=$matcher wine "$root/build-$dir/tally.exe" >/dev/null 2>&1 # warm-up
      times=()
      for _ in $(seq "$rounds"); do
        start=$(now_ms)
        TALLY_BLOCK_WALK=$matcher wine "$root/build-$dir/tally.exe" >/dev/null 2>&1
        times+=($(($(now_ms) - start)))
      done
      line+=$(printf ' %10s' "$(printf '%s\n' "${times[@]}" | median)")
    done
    echo "$line"
  done
  wineserver -k >/dev/null 2>&1 || true
done
# The same logs with the Linux build, for scale.
line=$(printf '%-7s %-9s' linux chosen)
for size in 1048576 104857600; do
  cd "$work/$size"
  times=()
  for _ in $(seq "$rounds"); do
    start=$(now_ms)
    "$root/build/tally" >/dev/null 2>&1
    times+=($(($(now_ms) - start)))
  done
  line+=$(printf ' %10s' "$(printf '%s\n' "${times[@]}" | median)")
done
echo "$line"
