#!/bin/sh
# Runs every fuzz target for a bounded time from the seed corpus in fuzz/corpus,
# after replaying the regression cases in fuzz/regressions. New inputs go to a
# working corpus in the build folder, never into the repository.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS
set -eu
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for target in field_editor read_back card_loader card_file; do
  regressions="$root/fuzz/regressions/$target"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    "$build/fuzz_$target" "$regressions"/* >"$build/regressions-$target.log" 2>&1 || {
      echo "fuzz_$target: a regression case fails again; see $build/regressions-$target.log"
      status=1
    }
  fi
done
pids=""
for target in field_editor read_back card_loader card_file; do
  mkdir -p "$build/corpus-$target"
  "$build/fuzz_$target" -max_total_time="$seconds" -print_final_stats=0 \
    -artifact_prefix="$build/crash-$target-" \
    "$build/corpus-$target" "$root/fuzz/corpus/$target" >"$build/fuzz-$target.log" 2>&1 &
  pids="$pids $!:$target"
done
for entry in $pids; do
  pid=${entry%%:*}
  target=${entry#*:}
  if wait "$pid"; then
    echo "fuzz_$target: no failure in $(grep -o 'Done [0-9]* runs' "$build/fuzz-$target.log" | tail -n 1 | cut -d' ' -f2) runs"
  else
    echo "fuzz_$target: FAILED; the input is in $build/crash-$target-*; see $build/fuzz-$target.log"
    status=1
  fi
done
exit $status
