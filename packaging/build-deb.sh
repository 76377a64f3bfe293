#!/bin/sh
# Builds the Debian source and binary packages with dpkg-buildpackage from a
# copy of the source tree: the files that git tracks, as a fresh clone would
# hold them, with the working tree's edits (a new file is built once it is
# added to git; no build folder is copied). dpkg-buildpackage writes its
# packages beside the tree it builds, so they land in OUT_DIR (emptied first),
# not beside the clone; its log is OUT_DIR/build.log. Prints the .deb's path.
# Usage: build-deb.sh SOURCE_DIR OUT_DIR JOBS
set -eu
source=$1
out=$2
jobs=$3
version=$(sed -n '1s/^vurn (\([^)]*\)).*/\1/p' "$source/debian/changelog")
arch=$(dpkg --print-architecture)
tree=$out/vurn-$version
git -C "$source" rev-parse --git-dir >/dev/null || {
  echo "build-deb: $source is not a git checkout" >&2
  exit 1
}

rm -rf "$out"
mkdir -p "$tree"
out=$(cd "$out" && pwd)
# Files deleted in the working tree but still in git's index are left out.
# Extracted with the time of now (-m), so that dpkg-deb clamps every file's
# time to the changelog's, however old the clone's files are.
# shellcheck disable=SC2016 # the inner shell expands "$f"
(cd "$source" && git ls-files -z --cached |
  xargs -0 sh -c 'for f; do if [ -e "$f" ] || [ -L "$f" ]; then printf "%s\0" "$f"; fi; done' sh |
  tar --null --files-from=- -cf -) | tar -xmf - -C "$tree"

(cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
  dpkg-buildpackage -us -uc >"$out/build.log" 2>&1) || {
  cat "$out/build.log"
  echo "build-deb: dpkg-buildpackage failed" >&2
  exit 1
}
deb=$out/vurn_${version}_$arch.deb
[ -f "$deb" ] || {
  echo "build-deb: dpkg-buildpackage made no $deb" >&2
  exit 1
}
echo "$deb"
