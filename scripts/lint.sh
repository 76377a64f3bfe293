#!/bin/sh
# clang-tidy's chosen checks, as errors, on the library sources, and the house
# format on every source. Usage: scripts/lint.sh BUILD_DIR JOBS
set -eu
build=$1
jobs=$2
cd "$(dirname "$0")/.."
sources=$(git ls-files '*.cpp' '*.h')
library=$(git ls-files 'shell/*.cpp' 'catalogue/*.cpp' 'store/*.cpp' 'backups/*.cpp' 'reports/*.cpp' 'printout/*.cpp' 'tools/*.cpp' 'app/*.cpp' 'testing/*.cpp' | grep -v '_test\.cpp$')
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\n' $library | xargs -P "$jobs" -n 4 clang-tidy -p "$build" --quiet >"$log" 2>&1 || status=1
if [ "$status" -ne 0 ] || grep -q 'error:' "$log"; then
  grep -v 'warnings generated' "$log"
  echo "lint: clang-tidy found problems"
  exit 1
fi
clang-format --dry-run --Werror $sources
echo "lint: clean"
