#!/bin/sh
# Installs the built project into a temporary prefix and runs the installed
# commands. Usage: install_test.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
"$prefix/bin/vurn" --version | grep -q '^vurn 1\.0'
"$prefix/bin/vurn" --help | grep -q 'LPT1.PRN'
mkdir "$prefix/work"
"$prefix/bin/vurn-cardfile" load "$prefix/work/1948B" "$prefix/share/vurn/1948-bowman.csv" >/dev/null
"$prefix/bin/vurn-cardfile" check "$prefix/work/1948B" | grep -q '48 cards'
for page in vurn vurn-cardfile; do
  text=$(MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2>&1)
  for word in 1948B LPT1.PRN "EXIT STATUS" FILES; do
    echo "$text" | grep -q "$word" || { echo "$page.1 does not name $word"; exit 1; }
  done
done
echo "install: ok"
