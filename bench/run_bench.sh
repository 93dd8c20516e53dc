#!/usr/bin/env bash
# Measures tally on two shapes of caller log, each at 1 MiB and 100 MiB,
# beside two yardsticks that read the same file: grep counting the caller
# lines (a fast scanner, its output piped) and dd in 128-byte blocks (what
# reading a text buffer at a time costs in system calls). The long shape is
# `make_log <bytes> N` (long lines, many callers), the short one
# `make_log --short <bytes> N` (short lines, few callers); the short one is
# timed at 100 MiB also with LF line ends, as a log converted for a Unix
# machine has them. A third shape, `make_log --stamped <bytes> N`, is the
# short one with a time before every line and a size after every download,
# as many boards write it, timed at 100 MiB. tally is timed
# with the block filter it chooses and with each other way this CPU runs
# (TALLY_BLOCK_WALK; "portable" is the line-at-a-time reading), in the same
# rounds, each with its ratio to grep, its time per line and its peak RSS.
# It builds nothing.
#
#   bench/run_bench.sh [tally [make_log]]
#
# Without arguments the programs are taken from build/, then build-bench/.
# The configuration is written with tlinst when it is built, otherwise with
# bench's write_config. Environment: PAIRS (timed rounds, default 7, at least
# 5), LOG_NUMBER (which log the generator makes, default 1), PIN (a processor
# to pin the runs to).
set -euo pipefail
export LC_ALL=C

# PIN=<cpu> runs every measured program on that processor, where taskset is.
if [ -n "${PIN:-}" ] && [ -z "${TALLY_BENCH_PINNED:-}" ] && command -v taskset >/dev/null; then
  TALLY_BENCH_PINNED=1 exec taskset -c "$PIN" "$0" "$@"
fi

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

run_tally_with() { TALLY_BLOCK_WALK=$1 "$tally" </dev/null >/dev/null 2>&1; }
# Into a pipe, not to /dev/null: GNU grep notices that and stops at the
# first match.
run_grep() { grep -c "CALLER #" CALLERS.LOG | cat >grep.out || true; }
run_dd() { dd if=CALLERS.LOG of=/dev/null bs=128 2>/dev/null; }

# The ways to read: the one tally chooses first, then the others.
variants=(portable)
if [ -x "$helpers/matchers" ]; then
  chosen=$("$helpers/matchers" | awk '$1 == "chosen" { print $2 }')
  variants=("$chosen")
  for m in $("$helpers/matchers" | awk '$1 == "usable" { $1 = ""; print }'); do
    [ "$m" = "$chosen" ] || variants+=("$m")
  done
fi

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
spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f-%.2f", v[1], v[NR] }'; }

declare -A result

# bench_log LABEL SHAPE_OPTION BYTES BATCH
bench_log() {
  local label=$1 shape=$2 bytes=$3 batch=$4 dir="$work/$1" log_dir
  mkdir -p "$dir"
  # shellcheck disable=SC2086 # the shape option is one word or none
  "$make_log" ${shape%-lf} "$bytes" "$log_number" "$dir/CALLERS.LOG"
  # A shape ending in -lf: the same log with LF line ends, as a log that
  # was converted for a Unix machine has.
  if [ "$shape" != "${shape%-lf}" ]; then
    tr -d '\r' <"$dir/CALLERS.LOG" >"$dir/CALLERS.LF" && mv "$dir/CALLERS.LF" "$dir/CALLERS.LOG"
  fi
  # The log directory as the sysop would give it, when it fits the record.
  log_dir="$dir/"
  [ $((${#log_dir} + 11)) -le 64 ] || log_dir=""
  (cd "$dir" && "$setup" --file TALLY2.CFG --log-dir "$log_dir" --ansi-report R.ANS \
    --plain-report R.TXT --show all)

  cd "$dir"
  local status=0 m
  for m in "${variants[@]}"; do
    TALLY_BLOCK_WALK=$m "$tally" </dev/null >tally.out 2>&1 || status=$?
    if [ "$status" -ne 0 ] || [ ! -s R.TXT ]; then
      echo "run_bench: tally ($m) failed on the $label log (exit code $status):" >&2
      cat tally.out >&2
      exit 1
    fi
    cp R.TXT "R.TXT.$m"
    if ! cmp -s R.TXT "R.TXT.${variants[0]}"; then
      echo "run_bench: the $m and ${variants[0]} reports of the $label log differ" >&2
      exit 1
    fi
  done
  run_grep
  run_dd

  local t g d grep_times="" dd_times="" dg_ratios="" round
  declare -A times=() ratios=()
  for ((round = 0; round < pairs; round++)); do
    g=$(time_batch "$batch" run_grep)
    grep_times+="$g"$'\n'
    for m in "${variants[@]}"; do
      t=$(time_batch "$batch" run_tally_with "$m")
      times[$m]+="$t"$'\n'
      ratios[$m]+=$(awk -v a="$t" -v b="$g" 'BEGIN { print a / b }')$'\n'
    done
    d=$(time_batch "$batch" run_dd)
    dd_times+="$d"$'\n'
    dg_ratios+=$(awk -v a="$d" -v b="$g" 'BEGIN { print a / b }')$'\n'
  done
  result[$label.lines]=$(grep -c '' CALLERS.LOG || true)
  for m in "${variants[@]}"; do
    result[$label.$m.tally]=$(printf '%s' "${times[$m]}" | median)
    result[$label.$m.tg]=$(printf '%s' "${ratios[$m]}" | median)
    result[$label.$m.spread]=$(printf '%s' "${ratios[$m]}" | spread)
    TALLY_BLOCK_WALK=$m measure_rss rss.txt "$tally" </dev/null >/dev/null 2>&1
    result[$label.$m.rss]=$(tail -n 1 rss.txt)
  done
  result[$label.grep]=$(printf '%s' "$grep_times" | median)
  result[$label.dd]=$(printf '%s' "$dd_times" | median)
  result[$label.dg]=$(printf '%s' "$dg_ratios" | median)
  cd "$root"
}

echo "tally:    $tally"
echo "config:   $setup"
echo "rss from: $rss_source"
echo "logs:     make_log [--short] <bytes> $log_number, $pairs timed rounds after a warm-up"
echo "ways:     ${variants[*]} (the first is chosen)"
echo

labels=(long-1MiB long-100MiB short-1MiB short-100MiB short-lf-100MiB stamped-100MiB)
# A 1 MiB log takes milliseconds, so its runs are timed in batches of 20.
bench_log long-1MiB "" 1048576 20
bench_log long-100MiB "" 104857600 1
bench_log short-1MiB --short 1048576 20
bench_log short-100MiB --short 104857600 1
bench_log short-lf-100MiB --short-lf 104857600 1
bench_log stamped-100MiB --stamped 104857600 1

printf '%-15s %-9s %10s %9s %10s %12s %8s %9s %8s\n' log way "tally ms" "grep ms" tally/grep \
  "(spread)" "ns/line" "RSS KiB" dd/grep
for label in "${labels[@]}"; do
  for m in "${variants[@]}"; do
    awk -v s="$label" -v w="$m" -v t="${result[$label.$m.tally]}" -v g="${result[$label.grep]}" \
      -v tg="${result[$label.$m.tg]}" -v sp="${result[$label.$m.spread]}" \
      -v r="${result[$label.$m.rss]}" -v n="${result[$label.lines]}" -v dg="${result[$label.dg]}" \
      'BEGIN { printf "%-15s %-9s %10.2f %9.2f %10.2f %12s %8.1f %9d %8.2f\n", s, w, t / 1000, g / 1000, tg, sp, t * 1000 / n, r, dg }'
  done
done
echo "(times and ratios are medians over the rounds; a ratio is taken within each round; the"
echo " spread is the lowest and highest ratio)"
echo

verdict() { if [ "$1" = 1 ]; then echo met; else echo MISSED; fi; }
chosen=${variants[0]}
echo "targets ($chosen):"
for shape in long short; do
  small=${result[$shape-1MiB.$chosen.rss]}
  large=${result[$shape-100MiB.$chosen.rss]}
  echo "  $shape: tally/grep <= 1.5 on 100 MiB:          $(verdict "$(awk -v r="${result[$shape-100MiB.$chosen.tg]}" 'BEGIN { print (r <= 1.5) }')")"
  echo "  $shape: peak RSS < 4 MiB at 1 and 100 MiB:     $(verdict "$(awk -v a="$small" -v b="$large" 'BEGIN { print (a < 4096 && b < 4096) }')")"
  echo "  $shape: RSS of 1 MiB and 100 MiB differ < 10%: $(verdict "$(awk -v a="$small" -v b="$large" 'BEGIN { d = b - a; if (d < 0) d = -d; print (d < 0.10 * a) }')")"
done
for shape in short-lf stamped; do
  echo "  $shape: tally/grep <= 1.5 on 100 MiB:       $(verdict "$(awk -v r="${result[$shape-100MiB.$chosen.tg]}" 'BEGIN { print (r <= 1.5) }')")"
done
echo "portable (the line-at-a-time reading, every CPU):"
for shape in long short short-lf stamped; do
  echo "  $shape: tally/grep <= 2.5 on 100 MiB:          $(verdict "$(awk -v r="${result[$shape-100MiB.portable.tg]}" 'BEGIN { print (r <= 2.5) }')")"
done
