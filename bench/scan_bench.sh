#!/usr/bin/env bash
# Times `ostrivane-cli scan --format json` over a large tree against simply reading the same
# files, single-threaded and with the default number of jobs, triple-quoted literals only and
# with --all-strings side by side, and prints peak memory.
#
# Usage: bench/scan_bench.sh [FOLDER] [RUNS]
#   FOLDER  the tree to scan (default: the versions folder of pyenv's root)
#   RUNS    timed runs of each command; the fastest counts (default: 3)
# Environment: OSTRIVANE_CLI, a built ostrivane-cli to use instead of building build/bench.
# Needs GNU time (/usr/bin/time, Debian package "time") for the peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."

folder=${1:-$(pyenv root 2>/dev/null || echo "$HOME/.pyenv")/versions}
runs=${2:-3}
BENCH_NAME=scan_bench
source bench/bench_setup.sh
[ -d "$folder" ] || fail "not a folder: $folder"

# The files that a recursive scan covers: names ending in .py in any case, the tool and
# build folders left out, links to folders not followed.
find "$folder" \( -type d \( -name .git -o -name .venv -o -name .mypy_cache \
  -o -name .pytest_cache -o -name dist -o -name venv -o -name build -o -name __pycache__ \) \
  -prune \) -o \( -iname '*.py' ! -xtype d -print0 \) >"$work/files"
count=$(tr -cd '\0' <"$work/files" | wc -c)
bytes=$(xargs -0 -r cat <"$work/files" | wc -c)  # also brings every file into the page cache
largest=$(xargs -0 -r stat -L -c %s <"$work/files" 2>/dev/null | sort -n | tail -1)
[ "$count" -gt 0 ] || fail "no .py files under $folder"

# Fastest wall time in seconds of a command over RUNS runs, with the CPU seconds (user and
# system) and the peak resident memory in KiB of that run; output goes to /dev/null. On a
# busy machine the CPU seconds are the steadier figure.
best() {
  local best_s="" best_cpu="" best_kb="" s kb user sys
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M %U %S' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || true
    read -r s kb user sys < <(tail -n 1 "$work/time")
    if [ -z "$best_s" ] || awk "BEGIN{exit !($s < $best_s)}"; then
      best_s=$s
      best_kb=$kb
      best_cpu=$(awk "BEGIN{printf \"%.2f\", $user + $sys}")
    fi
  done
  echo "$best_s $best_cpu $best_kb"
}

read -r read_s read_cpu read_kb < <(best sh -c '"$1" <"$2"' sh "$reader" "$work/files")
read -r one_s one_cpu one_kb < <(best "$cli" scan --format json --jobs 1 "$folder")
read -r all_s all_cpu all_kb < <(best "$cli" scan --format json "$folder")
summary=$(sed -n '$p' "$work/stderr")
read -r every_one_s every_one_cpu every_one_kb \
  < <(best "$cli" scan --all-strings --format json --jobs 1 "$folder")
read -r every_all_s every_all_cpu every_all_kb \
  < <(best "$cli" scan --all-strings --format json "$folder")
every_summary=$(sed -n '$p' "$work/stderr")

mb() { awk "BEGIN{printf \"%.1f\", $1 / 1048576}"; }
ratio() { awk "BEGIN{printf \"%.2f\", $1 / ($2 > 0 ? $2 : 0.001)}"; }
rate() { awk "BEGIN{printf \"%.0f\", $bytes / 1048576 / ($1 > 0 ? $1 : 0.001)}"; }

echo "tree:     $folder"
echo "files:    $count .py files, $(mb "$bytes") MB, largest $(mb "$largest") MB"
echo "scan:     $summary"
echo "all:      $every_summary (--all-strings)"
echo "machine:  $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); best of $runs runs"
row() {  # name, wall seconds, CPU seconds, peak KiB
  printf '%-22s %8s %7s %8s %7s %8s\n' "$1" "$2" "$(rate "$2")" "$(ratio "$2" "$read_s")" "$3" \
    "$(mb $(($4 * 1024)))"
}
printf '%-22s %8s %7s %8s %7s %8s\n' "command" "wall s" "MB/s" "x read" "CPU s" "peak MB"
row "read (read_files)" "$read_s" "$read_cpu" "$read_kb"
row "scan --jobs 1" "$one_s" "$one_cpu" "$one_kb"
row "scan (jobs: $(nproc))" "$all_s" "$all_cpu" "$all_kb"
row "--all-strings --jobs 1" "$every_one_s" "$every_one_cpu" "$every_one_kb"
row "--all-strings (jobs: $(nproc))" "$every_all_s" "$every_all_cpu" "$every_all_kb"
echo "all/triple: --jobs 1 $(ratio "$every_one_s" "$one_s")x wall, $(ratio "$every_one_cpu" "$one_cpu")x CPU; every core $(ratio "$every_all_s" "$all_s")x wall"
echo "goals:    scan --jobs 1 within 1.5x of read, with every core within 1.1x; peak memory under 32 MB;"
echo "          --all-strings within 1.15x of the triple-quoted scan"
