#!/bin/sh
# The built vurn-cardfile as a shell runs it: '-' as standard input, a
# standard output that cannot be written, the command it gives to put back the
# backup kept before a change, and (where this user may mount one) a small file
# system that is full or read-only. Usage: cardfile_cli_test.sh TOOL SET.csv
set -u
tool=$1
set_csv=$2
work=$(mktemp -d)
small=""
trap '[ -z "$small" ] || umount "$small"; rm -rf "$work"' EXIT
fail() { echo "cardfile_cli: $*"; exit 1; }

"$tool" load "$work/1948B" - <"$set_csv" >/dev/null || fail "load from standard input"
"$tool" check "$work/1948B" | grep -q ': 48 cards, ' || fail "the loaded set does not check"
printf 'card_number,alpha_suffix,buy_price,sell_price\n36,,901.25,1101\n' |
  "$tool" prices "$work/1948B" - | grep -q '^1 card changed; recorded in the price history as standard input$' ||
  fail "prices from standard input"
"$tool" history "$work/1948B" 036 | grep -q '^[0-9-]*  standard input  buy 901.25 +1.25  sell 1,101.00 +1.00$' ||
  fail "history of card 036: $("$tool" history "$work/1948B" 036 2>&1)"
"$tool" missing "$work/1948B" | tail -n 1 | grep -q '^total,,,,[0-9]*\.[0-9][0-9]'"$(printf '\r')"'$' ||
  fail "missing does not end with its total"
printf '\fHEAD\r\n  1\r' >"$work/report.prn"
"$tool" pdf - "$work/report.pdf" <"$work/report.prn" |
  grep -q "^wrote 1 page of standard input to $work/report.pdf\$" || fail "pdf from standard input"
head -c 5 "$work/report.pdf" | grep -q '^%PDF-$' || fail "pdf from standard input wrote no PDF"
# Only pdf and chart load cairo and the libraries under it; the dynamic
# loader names each file that it maps.
LD_DEBUG=files "$tool" pdf - "$work/report.pdf" <"$work/report.prn" 2>&1 >/dev/null | grep -q 'file=libcairo\.so\.2 ' ||
  fail "pdf loads no cairo"
LD_DEBUG=files "$tool" chart "$work/1948B" "$work/chart.png" 2>&1 >/dev/null | grep -q 'file=libcairo\.so\.2 ' ||
  fail "chart loads no cairo"
"$tool" chart "$work/1948B" "$work/chart.png" >/dev/null || fail "chart to a PNG"
head -c 4 "$work/chart.png" | od -c | grep -q 'P   N   G' || fail "chart wrote no PNG"
for args in "--version" "check $work/1948B" "summary $work/1948B"; do
  # shellcheck disable=SC2086
  LD_DEBUG=files "$tool" $args 2>&1 >/dev/null | grep -q 'file=libcairo' && fail "$args loads cairo"
done
# A cairo that cannot be loaded stops pdf before it writes anything.
mkdir "$work/no-cairo"
: >"$work/no-cairo/libcairo.so.2"
if LD_LIBRARY_PATH="$work/no-cairo" "$tool" pdf - "$work/unloaded.pdf" <"$work/report.prn" >/dev/null 2>"$work/err"; then
  fail "pdf without cairo exits 0"
fi
grep -q '^vurn-cardfile: pdf: needs cairo, the library that draws a PDF, which cannot be loaded (.*libcairo\.so\.2: .*); install it with: apt install libcairo2; nothing written$' "$work/err" ||
  fail "pdf without cairo: $(cat "$work/err")"
[ -e "$work/unloaded.pdf" ] && fail "pdf without cairo left $work/unloaded.pdf"
for args in "--version" "--help" "check $work/1948B" "dump --csv $work/1948B" "missing $work/1948B" \
  "history $work/1948B 36" "chart --format svg $work/1948B -"; do
  # shellcheck disable=SC2086
  if "$tool" $args >/dev/full 2>"$work/err"; then fail "$args >/dev/full exits 0"; fi
  grep -q 'standard output: No space left on device$' "$work/err" ||
    fail "$args >/dev/full says: $(cat "$work/err")"
done

# The backup kept before a change names the command that puts it back, quoted
# for the shell where a name needs it.
mkdir "$work/my cards"
card="$work/my cards/1948B"
"$tool" load "$card" "$set_csv" >/dev/null || fail "load into a folder with a space"
"$tool" dump "$card" >"$work/before" || fail "dump before"
printf 'card_number,alpha_suffix,buy_price,sell_price\n36,,1,2\n' |
  "$tool" prices "$card" - >"$work/out" || fail "prices into a folder with a space"
line=$(head -n 1 "$work/out")
case $line in
  "kept the card file as it was in $work/my cards/1948B.backups/1948B."*"; to put it back: vurn-cardfile restore '"*) ;;
  *) fail "prices says: $line" ;;
esac
put_back=${line#*; to put it back: vurn-cardfile }
eval "\"\$tool\" $put_back" >/dev/null || fail "the command given does not run: $put_back"
"$tool" dump "$card" | cmp -s - "$work/before" || fail "the command given does not put the cards back"
# So does the command that puts back the prices alone, which the line after names.
printf 'card_number,alpha_suffix,buy_price,sell_price\n36,,1,2\n' |
  "$tool" prices "$card" - >"$work/out" || fail "prices again"
undo=$(sed -n 's/.*; to put back only this update.s prices: vurn-cardfile \(.*\))$/\1/p' "$work/out")
[ -n "$undo" ] || fail "prices names no undo: $(cat "$work/out")"
eval "\"\$tool\" $undo" >/dev/null || fail "the undo given does not run: $undo"
"$tool" dump "$card" | cmp -s - "$work/before" || fail "the undo given does not put the prices back"

# A disk that is full, or a file system mounted read-only: the backup cannot be
# made, or the card file cannot be written, which is found before a backup is
# tried; the command stops and the card file stays as it was.
if [ "$(id -u)" = 0 ] && mkdir "$work/small" && mount -t tmpfs -o size=256k tmpfs "$work/small" 2>/dev/null; then
  small=$work/small
  "$tool" load "$small/1948B" "$set_csv" >/dev/null || fail "load into the small file system"
  cp "$small/1948B" "$work/kept"
  head -c 1048576 /dev/zero >"$small/fill" 2>/dev/null
  # A load of the cards the file holds already would write nothing: one fewer.
  head -n -1 "$set_csv" >"$work/fewer.csv"
  for mount_as in full read-only; do
    if [ $mount_as = read-only ]; then mount -o remount,ro "$small" || fail "remount read-only"; fi
    if "$tool" load --replace "$small/1948B" "$work/fewer.csv" >"$work/out" 2>"$work/err"; then
      fail "load --replace on a $mount_as file system exits 0"
    fi
    if [ $mount_as = full ]; then
      says='give --no-backup to go on without one); nothing changed$'
    else
      says=': cannot write: Read-only file system; nothing changed$'
    fi
    grep -q "$says" "$work/err" ||
      fail "load --replace on a $mount_as file system says: $(cat "$work/err")"
    cmp -s "$small/1948B" "$work/kept" || fail "load --replace on a $mount_as file system changed the card file"
    [ ! -e "$small/1948B.backups" ] || fail "a $mount_as file system keeps $small/1948B.backups"
  done
else
  echo "cardfile_cli: no small file system may be mounted here; the full and read-only disks are left to the unit tests"
fi

# At the size limit of ulimit -f (in blocks of 512 bytes) a write fails: the
# message says why, the status is 1, and no card file appears. 28 KiB hold an
# empty card file (five pages of 4 KiB) but not the set.
status=0
(ulimit -f 56 && "$tool" load "$work/big" "$set_csv" 2>"$work/err" >/dev/null) || status=$?
[ "$status" -eq 1 ] || fail "load under ulimit -f ends with status $status"
grep -q 'File too large' "$work/err" || fail "load under ulimit -f says: $(cat "$work/err")"
[ ! -e "$work/big" ] || fail "load under ulimit -f leaves $work/big"
echo "cardfile_cli: ok"
