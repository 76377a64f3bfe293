#!/bin/sh
# Fails when a source includes a folder that the layers do not let it use.
# The layers are the table of docs/ARCHITECTURE.md: a row's folder may
# include its own files and those of every folder that its "uses" column
# names in backquotes with the slash (`store/`), and of what those use in
# turn. A test (NAME_test.cpp) may also include testing/. tests/, bench/ and
# fuzz/ stand above every layer and may include any folder; a source in any
# other folder that has no row fails, so that a new folder gets one.
# Usage: scripts/layers.sh
set -eu
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | xargs grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' /dev/null |
  awk -v table=docs/ARCHITECTURE.md '
function folder_of(path, f, best) {
  best = ""
  for (f in row) {
    if (index(path, f) == 1 && length(f) > length(best)) best = f
  }
  return best
}
function above_every_layer(path) { return path ~ /^(tests|bench|fuzz)\// }
function uses_of(f, i, list) {
  list = ""
  for (i = 1; i <= rows; i++) {
    if (allowed[f, order[i]]) list = list " " order[i]
  }
  return list
}
BEGIN {
  in_layers = 0
  while ((getline line < table) > 0) {
    if (line ~ /^## /) in_layers = (line == "## The layers")
    if (!in_layers || line !~ /^\| `/) continue
    n = split(line, cell, "|")
    if (!match(cell[2], /`[a-z_\/]+\/`/)) continue
    folder = substr(cell[2], RSTART + 1, RLENGTH - 2)
    row[folder] = 1
    order[++rows] = folder
    uses = cell[n - 1]
    while (match(uses, /`[a-z_\/]+\/`/)) {
      used[folder, substr(uses, RSTART + 1, RLENGTH - 2)] = 1
      uses = substr(uses, RSTART + RLENGTH)
    }
  }
  if (rows == 0) {
    print "layers: no table of layers in " table
    broken = 1
    exit 1
  }
  for (key in used) {
    split(key, pair, SUBSEP)
    if (!(pair[2] in row)) {
      print table ": " pair[1] " uses " pair[2] ", which has no row"
      failed = 1
    }
    allowed[pair[1], pair[2]] = 1
  }
  for (f in row) allowed[f, f] = 1
  # What a folder uses, and what that uses in turn.
  do {
    grown = 0
    for (a in row) for (b in row) if (allowed[a, b]) for (c in row) {
      if (allowed[b, c] && !allowed[a, c]) {
        allowed[a, c] = 1
        grown = 1
      }
    }
  } while (grown)
}
{
  # FILE:LINE:#include "PATH"
  file = $0
  sub(/:.*/, "", file)
  rest = substr($0, length(file) + 2)
  at = rest
  sub(/:.*/, "", at)
  included = rest
  sub(/^[^"]*"/, "", included)
  sub(/".*/, "", included)
  if (above_every_layer(file)) next
  from = folder_of(file)
  if (from == "") {
    if (!(file in unplaced)) print file ": its folder has no row in the table of " table
    unplaced[file] = 1
    failed = 1
    next
  }
  to = folder_of(included)
  if (to != "" && allowed[from, to]) next
  if (to == "testing/" && file ~ /_test\.cpp$/) next
  print file ":" at ": includes " included ", but " from " uses only" uses_of(from) \
    (file ~ /_test\.cpp$/ ? " and, in a test, testing/" : "")
  failed = 1
}
END {
  if (broken) exit 1
  if (failed) {
    print "layers: includes against the layers of " table
    exit 1
  }
  print "layers: every include within its layers"
}'
