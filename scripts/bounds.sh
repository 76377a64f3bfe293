#!/bin/sh
# Fails when a function of the product is longer than 80 lines or a source
# file of it longer than 400, so that each function reads on one screen and
# each file stays one thing. Functions (lambdas too) as Universal Ctags finds
# them, from the line of the name to the closing brace. The product is every
# source but the tests (NAME_test.cpp and tests/), testing/, bench/ and fuzz/.
# Usage: scripts/bounds.sh
set -eu
cd "$(dirname "$0")/.."
longest_function=80
longest_file=400
product=$(git ls-files '*.cpp' '*.h' | grep -v -e '_test\.cpp$' -e '^tests/' -e '^testing/' \
  -e '^bench/' -e '^fuzz/')
status=0
printf '%s\n' $product | xargs wc -l | awk -v most=$longest_file '
  $2 != "total" && $1 > most { print $2 ": " $1 " lines, more than " most; over = 1 }
  END { exit over }' || status=1
printf '%s\n' $product |
  ctags --fields=+ne -o - --languages=C++ --c++-kinds=f -L - | awk -F '\t' -v most=$longest_function '
  {
    name = $1; line = 0; end = 0; scope = ""
    for (i = 4; i <= NF; i++) {
      if ($i ~ /^line:/) line = substr($i, 6)
      else if ($i ~ /^end:/) end = substr($i, 5)
      else if ($i ~ /^(class|struct|namespace|function):/) scope = substr($i, index($i, ":") + 1)
    }
    if (end - line + 1 <= most) next
    gsub(/__anon[0-9a-f]+(::)?/, "", scope)
    if (name ~ /^__anon/) name = "a lambda in " scope
    else if (scope != "") name = scope "::" name
    print $2 ":" line ": " name " is " end - line + 1 " lines, more than " most
    over = 1
  }
  END { exit over }' || status=1
if [ "$status" -ne 0 ]; then
  echo "bounds: functions or files over their bounds"
  exit 1
fi
echo "bounds: every function within $longest_function lines, every file within $longest_file"
