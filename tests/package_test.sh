#!/bin/sh
# The Debian package as it ships: lintian finds no error and no warning, the
# binaries are hardened and stripped, and the package unpacked into a
# temporary root runs its commands, manuals (clean under mandoc -T lint) and
# completion. Usage: package_test.sh PACKAGE.deb SOURCE_DIR
set -eu
deb=$1
source=$2
fail() {
  echo "package: $*"
  exit 1
}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

lintian --fail-on error,warning "$deb" >"$root/lintian.log" 2>&1 || {
  cat "$root/lintian.log"
  fail "lintian finds errors or warnings in $deb"
}

dpkg-deb -x "$deb" "$root/unpacked"
usr=$root/unpacked/usr
for program in vurn vurn-cardfile; do
  binary=$usr/bin/$program
  readelf -h "$binary" | grep -q 'Type:.*DYN' || fail "$program is not a position-independent executable"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$program has no RELRO segment"
  readelf -dW "$binary" | grep -q 'FLAGS.*NOW' || fail "$program does not bind now"
  readelf --dyn-syms -W "$binary" | grep -q __stack_chk_fail || fail "$program has no stack protector"
  readelf -SW "$binary" | grep -q -e ' \.comment ' -e ' \.symtab ' && fail "$program is not stripped of .comment and its symbols"
done
readelf --dyn-syms -W "$usr/bin/vurn" | grep -q '__[a-z]*_chk@' || fail "vurn calls no fortified function"

for page in vurn vurn-cardfile; do
  mandoc -T lint "$usr/share/man/man1/$page.1.gz" >"$root/mandoc.log" 2>&1 || true
  [ -s "$root/mandoc.log" ] && { cat "$root/mandoc.log"; fail "mandoc -T lint finds fault with $page(1)"; }
done
for file in copyright changelog.gz README.md; do
  [ -f "$usr/share/doc/vurn/$file" ] || fail "no /usr/share/doc/vurn/$file"
done
grep -q -e cmake -e 'make run' -e 'make test' -e 'make package' "$usr/share/doc/vurn/README.md" && fail "the installed README tells how to build"

sh "$source/tests/check_installed.sh" "$usr" "$source"
echo "package: ok"
