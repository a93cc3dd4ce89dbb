#!/usr/bin/env bash
# Peak memory and time of `ostrivane-cli scan` (and of `fix --diff` and `fix`) on one big
# generated .py file, against the goals of a scan's peak staying within twice the file's size
# and a fix's within three times, plus a few megabytes.
#
# Usage: bench/big_file_bench.sh [MEGABYTES] [KIND]
#   MEGABYTES  size of the generated file (default: 200)
#   KIND       "code" (default): blocks of ordinary code; "literals": the line """\d""" over
#              and over, one fixable literal per 9 bytes (90 MB: ten million literals)
# Environment: OSTRIVANE_CLI, a built ostrivane-cli to use instead of building build/bench.
# Needs GNU time (/usr/bin/time, Debian package "time") for the peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."

megabytes=${1:-200}
kind=${2:-code}
BENCH_NAME=big_file_bench
source bench/bench_setup.sh

# One block of ordinary code: a fixable docstring, a literal to review, f-strings, brackets,
# comments and non-ASCII text. The file is whole blocks, so it tokenizes without failure.
IFS= read -r -d '' block <<'PY' || true
class Widget:
    """Matches \d+ and café names."""

    def method(self, x, *args, **kwargs):
        """Line one.\n Line two."""
        values = [x, (1, 2), {"k": args}]  # a comment with """ in it
        return f"{x!r:>10} {{lit}} {values[0]}" + '''plain''' + "s\\n"

PY
chunk="$work/chunk"
: >"$chunk"
for _ in $(seq 512); do printf '%s' "$block" >>"$chunk"; done
chunk_bytes=$(stat -c %s "$chunk")
copies=$(( megabytes * 1024 * 1024 / chunk_bytes ))
[ "$copies" -gt 0 ] || copies=1
mkdir "$work/tree"
big="$work/tree/big.py"
if [ "$kind" = literals ]; then
  literal_lines=$(( megabytes * 1000000 / 9 ))
  generate() { awk -v n="$literal_lines" 'BEGIN { for (i = 0; i < n; i++) print "\"\"\"\\d\"\"\"" }'; }
  expected_rows=$literal_lines
else
  generate() { for _ in $(seq "$copies"); do cat "$chunk"; done; }
  expected_rows=$(( 2 * copies * 512 ))
fi
generate >"$big"
size=$(stat -c %s "$big")
if [ "$kind" = literals ]; then
  echo "file: $(( size / 1024 / 1024 )) MB ($size bytes), $literal_lines fixable literals"
else
  echo "file: $(( size / 1024 / 1024 )) MB ($size bytes), $(( copies * 512 )) blocks, one fixable and one review literal each"
fi

# Runs the command under GNU time; prints seconds and peak resident memory.
measure() {
  local label=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err" || true
  read -r secs peak_kb < <(tail -n 1 "$work/time")
  local ratio
  ratio=$(awk -v p="$peak_kb" -v s="$size" 'BEGIN { printf "%.2f", p * 1024 / s }')
  printf '%-28s %7.2f s  peak %6d MB  = %5s x the file\n' "$label" "$secs" \
    $(( peak_kb / 1024 )) "$ratio"
  echo "$ratio" >"$work/ratio"
  echo "$peak_kb" >"$work/peak_kb"
}

measure "read (read_files)" sh -c 'printf "%s\0" "$2" | "$1"' sh "$reader" "$big"
measure "scan --jobs 1 (json)" "$cli" scan --jobs 1 --format json "$work/tree"
scan_kb=$(cat "$work/peak_kb")
rows=$(wc -l <"$work/out")
measure "scan (json, default jobs)" "$cli" scan --format json "$work/tree"
measure "fix --diff" "$cli" fix --diff "$work/tree"
measure "fix (writes file + .bak)" "$cli" fix "$work/tree"
fix_kb=$(cat "$work/peak_kb")
tail -n 1 "$work/err"
[ "$rows" -eq "$expected_rows" ] || fail "scan gave $rows rows, expected $expected_rows"
cmp -s "$big.bak" <(generate) ||
  fail "the backup does not hold the original text"

# The goals: scan within 2x the file and fix within 3x, each plus 8 MB of fixed cost.
verdict=0
check() {  # label, peak KiB, factor
  local limit_kb=$(( size * $3 / 1024 + 8 * 1024 ))
  if [ "$2" -le "$limit_kb" ]; then
    echo "$1 peak memory: $(( $2 / 1024 )) MB (goal: at most $(( limit_kb / 1024 )) MB)"
  else
    echo "$1 peak memory: $(( $2 / 1024 )) MB: OVER the goal of $(( limit_kb / 1024 )) MB" >&2
    verdict=1
  fi
}
check scan "$scan_kb" 2
check fix "$fix_kb" 3
exit "$verdict"
