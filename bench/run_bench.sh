#!/usr/bin/env bash
# Measures tally on a 1 MiB and a 100 MiB caller log beside two yardsticks
# that read the same file: grep counting the caller lines (a fast scanner,
# its output piped) and dd in 128-byte blocks (what reading a text buffer at
# a time costs in system calls). tally is timed with the matcher it chooses
# and with each other one this CPU runs (TALLY_MATCHER), in the same rounds.
# It builds nothing.
#
#   bench/run_bench.sh [tally [make_log]]
#
# Without arguments the programs are taken from build/, then build-bench/.
# The configuration is written with tlinst when it is built, otherwise with
# bench's write_config. Environment: PAIRS (timed rounds, default 7, at least
# 5), LOG_NUMBER (which log the generator makes, default 1).
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
pairs=${PAIRS:-7}
log_number=${LOG_NUMBER:-1}
if [ "$pairs" -lt 5 ]; then
  echo "run_bench: PAIRS must be at least 5" >&2
  exit 2
fi

first_program() {
  local candidate
  for candidate in "$@"; do
    if [ -x "$candidate" ]; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }

tally=${1:-$(first_program "$root/build/tally" "$root/build-bench/tally" || true)}
make_log=${2:-$(first_program "$root/build/bench/make_log" "$root/build-bench/bench/make_log" || true)}
if [ -z "$tally" ] || [ ! -x "$tally" ]; then
  echo "run_bench: no tally program; build it or name it: $0 TALLY MAKE_LOG" >&2
  exit 2
fi
if [ -z "$make_log" ] || [ ! -x "$make_log" ]; then
  echo "run_bench: no make_log program; build bench/ or name it: $0 TALLY MAKE_LOG" >&2
  exit 2
fi
tally=$(absolute "$tally")
make_log=$(absolute "$make_log")
helpers=$(dirname "$make_log")
build_dir=$(dirname "$helpers")

setup=$(first_program "$(dirname "$tally")/src/tlinst/tlinst" "$build_dir/src/tlinst/tlinst" \
  "$root/build/src/tlinst/tlinst" "$helpers/write_config" || true)
if [ -z "$setup" ]; then
  echo "run_bench: neither tlinst nor write_config is built" >&2
  exit 2
fi

if [ -x /usr/bin/time ] && /usr/bin/time -f %M -o /dev/null true 2>/dev/null; then
  measure_rss() { /usr/bin/time -f %M -o "$1" "${@:2}"; }
  rss_source="/usr/bin/time -f %M"
elif [ -x "$helpers/peak_rss" ]; then
  measure_rss() { "$helpers/peak_rss" -o "$1" "${@:2}"; }
  rss_source="bench peak_rss"
else
  echo "run_bench: neither /usr/bin/time nor bench's peak_rss is at hand" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tally-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Microseconds from bash's own clock where it has one: a date process per
# reading would weigh on the short runs.
if [ -n "${EPOCHREALTIME:-}" ]; then
  now_us() { local t=$EPOCHREALTIME; echo "${t/./}"; }
else
  now_us() { echo $(($(date +%s%N) / 1000)); }
fi

run_tally() { "$tally" </dev/null >/dev/null 2>&1; }
run_tally_with() { TALLY_MATCHER=$1 "$tally" </dev/null >/dev/null 2>&1; }
# Into a pipe, not to /dev/null: GNU grep notices that and stops at the
# first match.
run_grep() { grep -c "CALLER #" CALLERS.LOG | cat >grep.out || true; }

# The matchers: the one tally chooses, and the others to time beside it.
chosen=portable
others=()
if [ -x "$helpers/matchers" ]; then
  chosen=$("$helpers/matchers" | awk '$1 == "chosen" { print $2 }')
  for m in $("$helpers/matchers" | awk '$1 == "usable" { $1 = ""; print }'); do
    [ "$m" = "$chosen" ] || others+=("$m")
  done
fi
run_dd() { dd if=CALLERS.LOG of=/dev/null bs=128 2>/dev/null; }

# Runs a command `batch` times in a row and prints the time per run in µs.
time_batch() {
  local batch=$1 i start end
  shift
  start=$(now_us)
  for ((i = 0; i < batch; i++)); do "$@"; done
  end=$(now_us)
  echo $(((end - start) / batch))
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A result

bench_size() {
  local label=$1 bytes=$2 batch=$3 dir="$work/$1" log_dir
  mkdir -p "$dir"
  "$make_log" "$bytes" "$log_number" "$dir/CALLERS.LOG"
  # The log directory as the sysop would give it, when it fits the record.
  log_dir="$dir/"
  [ $((${#log_dir} + 11)) -le 64 ] || log_dir=""
  (cd "$dir" && "$setup" --file TALLY2.CFG --log-dir "$log_dir" --ansi-report R.ANS \
    --plain-report R.TXT --show all)

  cd "$dir"
  local status=0
  "$tally" </dev/null >tally.out 2>&1 || status=$?
  if [ "$status" -ne 0 ] || [ ! -s R.TXT ]; then
    echo "run_bench: tally failed on the $label log (exit code $status):" >&2
    cat tally.out >&2
    exit 1
  fi
  run_grep
  run_dd

  local t g d tally_times="" grep_times="" dd_times="" tg_ratios="" dg_ratios="" round m
  declare -A other_ratios=()
  for ((round = 0; round < pairs; round++)); do
    t=$(time_batch "$batch" run_tally)
    g=$(time_batch "$batch" run_grep)
    d=$(time_batch "$batch" run_dd)
    tally_times+="$t"$'\n'
    grep_times+="$g"$'\n'
    dd_times+="$d"$'\n'
    tg_ratios+=$(awk -v a="$t" -v b="$g" 'BEGIN { print a / b }')$'\n'
    dg_ratios+=$(awk -v a="$d" -v b="$g" 'BEGIN { print a / b }')$'\n'
    for m in "${others[@]}"; do
      t=$(time_batch "$batch" run_tally_with "$m")
      other_ratios[$m]+=$(awk -v a="$t" -v b="$g" 'BEGIN { print a / b }')$'\n'
    done
  done
  for m in "${others[@]}"; do
    result[$label.other.$m]=$(printf '%s' "${other_ratios[$m]}" | median)
  done
  result[$label.lines]=$(grep -c '' CALLERS.LOG || true)

  measure_rss rss.txt "$tally" </dev/null >/dev/null 2>&1
  result[$label.tally]=$(printf '%s' "$tally_times" | median)
  result[$label.grep]=$(printf '%s' "$grep_times" | median)
  result[$label.dd]=$(printf '%s' "$dd_times" | median)
  result[$label.tg]=$(printf '%s' "$tg_ratios" | median)
  result[$label.dg]=$(printf '%s' "$dg_ratios" | median)
  result[$label.rss]=$(tail -n 1 rss.txt)
  cd "$root"
}

echo "tally:    $tally"
echo "config:   $setup"
echo "rss from: $rss_source"
echo "log:      make_log <bytes> $log_number, $pairs timed rounds after a warm-up"
echo

# A 1 MiB log takes milliseconds, so its runs are timed in batches of 20.
bench_size 1MiB 1048576 20
bench_size 100MiB 104857600 1

echo "matcher:  $chosen (chosen)${others:+; also timed: ${others[*]}}"
echo
printf '%-8s %12s %12s %12s %10s %10s %8s %10s\n' size "tally ms" "grep ms" "dd ms" tally/grep \
  dd/grep "ns/line" "RSS KiB"
for label in 1MiB 100MiB; do
  awk -v s="$label" -v t="${result[$label.tally]}" -v g="${result[$label.grep]}" \
    -v d="${result[$label.dd]}" -v tg="${result[$label.tg]}" -v dg="${result[$label.dg]}" \
    -v r="${result[$label.rss]}" -v n="${result[$label.lines]}" \
    'BEGIN { printf "%-8s %12.2f %12.2f %12.2f %10.2f %10.2f %8.1f %10d\n", s, t / 1000, g / 1000, d / 1000, tg, dg, t * 1000 / n, r }'
done
for m in "${others[@]}"; do
  for label in 1MiB 100MiB; do
    printf '%-8s tally/grep with the %s matcher: %.2f\n' "$label" "$m" "${result[$label.other.$m]}"
  done
done
echo "(times and ratios are medians over the rounds; a ratio is taken within each round)"
echo

verdict() { if [ "$1" = 1 ]; then echo met; else echo MISSED; fi; }
rss_small=${result[1MiB.rss]}
rss_large=${result[100MiB.rss]}
echo "targets:"
echo "  tally/grep <= 2.0 on 100 MiB:           $(verdict "$(awk -v r="${result[100MiB.tg]}" 'BEGIN { print (r <= 2.0) }')")"
echo "  peak RSS < 4 MiB on both logs:          $(verdict "$(awk -v a="$rss_small" -v b="$rss_large" 'BEGIN { print (a < 4096 && b < 4096) }')")"
echo "  RSS of 1 MiB and 100 MiB differ < 10%:  $(verdict "$(awk -v a="$rss_small" -v b="$rss_large" 'BEGIN { d = b - a; if (d < 0) d = -d; print (d < 0.10 * a) }')")"
