#!/bin/sh
# Replays the regression cases in fuzz/regressions/TARGET, then runs every fuzz
# target side by side for a bounded time from the seed corpus in fuzz/corpus.
# New inputs go to a working corpus in the build folder, never into the
# repository; an input that fails is saved in fuzz/regressions/TARGET, to be
# committed with its fix, so that every later run replays it. An input that
# takes more than TIMEOUT seconds is a failure too (a hang), saved the same way.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS TARGET...
set -eu
build=$1
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
# An input takes milliseconds; libFuzzer's own bound, 1,200 s, lies past the
# whole run, so that a hang would never be saved.
timeout=5
status=0
for target in "$@"; do
  regressions="$root/fuzz/regressions/$target"
  mkdir -p "$regressions"
  cases=$(find "$regressions" -type f ! -name .gitkeep ! -name README.md | sort)
  if [ -n "$cases" ]; then
    # shellcheck disable=SC2086 # the case files have names without spaces
    if "$build/fuzz_$target" -timeout="$timeout" $cases >"$build/regressions-$target.log" 2>&1; then
      echo "fuzz_$target: $(echo "$cases" | wc -l) regression cases pass"
    else
      echo "fuzz_$target: a regression case fails again; see $build/regressions-$target.log"
      status=1
    fi
  fi
done
pids=""
for target in "$@"; do
  mkdir -p "$build/corpus-$target"
  "$build/fuzz_$target" -max_total_time="$seconds" -timeout="$timeout" -print_final_stats=0 \
    -artifact_prefix="$root/fuzz/regressions/$target/" \
    "$build/corpus-$target" "$root/fuzz/corpus/$target" >"$build/fuzz-$target.log" 2>&1 &
  pids="$pids $!:$target"
done
for entry in $pids; do
  pid=${entry%%:*}
  target=${entry#*:}
  if wait "$pid"; then
    echo "fuzz_$target: no failure in $(grep -o 'Done [0-9]* runs' "$build/fuzz-$target.log" | tail -n 1 | cut -d' ' -f2) runs"
  else
    echo "fuzz_$target: FAILED; the input is saved in fuzz/regressions/$target/; see $build/fuzz-$target.log"
    status=1
  fi
done
exit $status
