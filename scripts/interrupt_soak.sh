#!/usr/bin/env bash
# A longer randomised run of the kill -9 test: ROUNDS runs of `ostrivane-cli fix` over files
# rewritten in place, each killed at a random moment; every file must end old, new, or
# recoverable from the copy a later run names. Uses the test build of ./test.sh.
#   scripts/interrupt_soak.sh [ROUNDS [SEED]]     (defaults: 300 rounds, a seed from the clock)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-300}"
seed="${2:-$(date +%s)}"
test_program=build/test/tests/hostile_test
[ -x "$test_program" ] || { echo "interrupt_soak.sh: run ./test.sh first" >&2; exit 1; }
echo "interrupt_soak.sh: $rounds rounds, seed $seed"
OSTRIVANE_KILL_ROUNDS="$rounds" OSTRIVANE_KILL_SEED="$seed" \
  "$test_program" --gtest_filter='RepairInterrupt.KillNineAtRandomMomentsNeverLosesAFile'
