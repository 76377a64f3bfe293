#!/bin/sh
# The Debian packages as dpkg-buildpackage builds them from debian/: lintian
# finds no error, warning or pedantic tag in the source or binary packages;
# a second build gives the same .deb bytes, and no build folder is left in the
# binaries; the binaries are hardened and stripped; the description and the
# changelog name every command of vurn-cardfile; the documents are the user's,
# compressed past 4 kB; and the package unpacked into a temporary root runs
# its commands, manuals (clean under mandoc -T lint) and completion.
# Usage: package_test.sh OUT_DIR AGAIN_DIR SOURCE_DIR
#   OUT_DIR and AGAIN_DIR each hold a build of packaging/build-deb.sh, made
#   one after the other from the same tree.
set -eu
out=$(cd "$1" && pwd)
again=$(cd "$2" && pwd)
source=$3
fail() {
  echo "package: $*"
  exit 1
}
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
name=vurn_${version}_$(dpkg --print-architecture)
deb=$out/$name.deb
[ -f "$deb" ] || fail "no $deb"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

# The .changes names the source package, the binary package and its debug
# symbols; pedantic tags are mended or overridden in debian/ with the reason,
# and an override that no longer matches anything is taken out.
lintian -I --pedantic --fail-on error,warning,pedantic "$out/$name.changes" >"$root/lintian.log" 2>&1 || {
  cat "$root/lintian.log"
  fail "lintian finds errors, warnings or pedantic tags in $out/$name.changes"
}
grep 'unused-override' "$root/lintian.log" && fail "debian/ holds an override that lintian no longer needs"

cmp -s "$deb" "$again/$name.deb" || {
  for build in "$out" "$again"; do
    dpkg-deb -c "$build/$name.deb" >"$build/contents.txt"
    dpkg-deb --ctrl-tarfile "$build/$name.deb" | tar -xOf - ./md5sums >"$build/md5sums.txt"
  done
  diff "$out/contents.txt" "$again/contents.txt" || true
  diff "$out/md5sums.txt" "$again/md5sums.txt" || true
  fail "two builds of the same tree give different bytes: $deb and $again/$name.deb"
}

dpkg-deb -x "$deb" "$root/unpacked"
usr=$root/unpacked/usr
for dbgsym in "$out"/vurn-dbgsym_*.deb; do
  if [ -f "$dbgsym" ]; then dpkg-deb -x "$dbgsym" "$root/dbgsym"; fi
done
# -ffile-prefix-map maps the build folder to "." in every file name that the
# compiler writes, __FILE__ and the debug information among them.
for binary in "$usr"/bin/* $(find "$root/dbgsym" -type f -name '*.debug' 2>/dev/null); do
  strings -a "$binary" | grep -F -e "$out" -e "$again" >"$root/paths" &&
    { cat "$root/paths"; fail "$binary names the build folder"; }
done

for program in vurn vurn-cardfile; do
  binary=$usr/bin/$program
  readelf -h "$binary" | grep -q 'Type:.*DYN' || fail "$program is not a position-independent executable"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$program has no RELRO segment"
  readelf -dW "$binary" | grep -q 'FLAGS.*NOW' || fail "$program does not bind now"
  readelf --dyn-syms -W "$binary" | grep -q __stack_chk_fail || fail "$program has no stack protector"
  readelf -SW "$binary" | grep -q -e ' \.comment ' -e ' \.symtab ' && fail "$program is not stripped of .comment and its symbols"
done
readelf --dyn-syms -W "$usr/bin/vurn" | grep -q '__[a-z]*_chk@' || fail "vurn calls no fortified function"
# vurn-cardfile pdf loads cairo when it runs, which dpkg-shlibdeps cannot see,
# so the package recommends it of its own, and does not depend on it: a
# terminal machine goes without the graphics libraries under it. The print
# commands that the manuals name are suggested.
readelf -dW "$usr/bin/vurn-cardfile" | grep -q 'NEEDED.*libcairo' && fail "vurn-cardfile is linked with cairo"
dpkg-deb -f "$deb" Depends | grep -q 'cairo' && fail "the package depends on cairo: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Recommends | grep -qx 'libcairo2 (>= [0-9.]*)' || fail "the package does not recommend libcairo2"
dpkg-deb -f "$deb" Suggests | grep -qw 'cups-client' || fail "the package does not suggest cups-client"

# The package's version is the programs'.
"$usr/bin/vurn" --version | grep -qx "vurn $version" || fail "vurn --version is not the package's $version"

# Every command that vurn-cardfile lists is named in the package's
# description and in the changelog's newest entry.
dpkg-deb -f "$deb" Description | tr -s ' \n' '  ' >"$root/description"
dpkg-parsechangelog -l "$source/debian/changelog" -S Changes | tr -s ' \n' '  ' >"$root/changes"
"$usr/bin/vurn-cardfile" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p' >"$root/commands"
[ -s "$root/commands" ] || fail "vurn-cardfile --help lists no command"
while IFS= read -r command; do
  grep -qw -- "$command" "$root/description" || fail "the package's description does not name the command $command"
  grep -qw -- "$command" "$root/changes" || fail "debian/changelog's newest entry does not name the command $command"
done <"$root/commands"

# What a user reads, and nothing written for the developers; past 4 kB a
# document is compressed, and the manuals are compressed whatever their size.
doc=$usr/share/doc/vurn
for file in copyright changelog.gz; do
  [ -f "$doc/$file" ] || fail "no /usr/share/doc/vurn/$file"
done
readme=$(ls "$doc"/README.md* 2>/dev/null) || fail "no /usr/share/doc/vurn/README.md"
zcat -f "$readme" | grep -q -e cmake -e 'make run' -e 'make test' -e 'make package' &&
  fail "the installed README tells how to build"
for file in "$doc"/*; do
  case ${file##*/} in
    copyright | changelog.gz | README.md | README.md.gz) ;;
    *) fail "/usr/share/doc/vurn/${file##*/} is not a document for the user" ;;
  esac
  case $file in
    *.gz | */copyright) ;;
    *) [ "$(wc -c <"$file")" -le 4096 ] || fail "/usr/share/doc/vurn/${file##*/} is over 4 kB and not compressed" ;;
  esac
done

for page in vurn vurn-cardfile; do
  [ -f "$usr/share/man/man1/$page.1.gz" ] || fail "no /usr/share/man/man1/$page.1.gz"
  mandoc -T lint "$usr/share/man/man1/$page.1.gz" >"$root/mandoc.log" 2>&1 || true
  [ -s "$root/mandoc.log" ] && { cat "$root/mandoc.log"; fail "mandoc -T lint finds fault with $page(1)"; }
done

sh "$source/tests/check_installed.sh" "$usr" "$source"
echo "package: ok"
