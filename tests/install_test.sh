#!/bin/sh
# Installs the built project into a temporary prefix and runs the installed
# commands, manuals and completion. Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -eu
cmake=$1
build=$2
source=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
sh "$source/tests/check_installed.sh" "$prefix" "$source"
