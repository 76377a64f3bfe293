#!/bin/sh
# The built vurn-cardfile as a shell runs it: '-' as standard input, and a
# standard output that cannot be written. Usage: cardfile_cli_test.sh TOOL SET.csv
set -u
tool=$1
set_csv=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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
printf '\fHEAD\r\n  1\r' | "$tool" pdf - "$work/report.pdf" |
  grep -q "^wrote 1 page of standard input to $work/report.pdf\$" || fail "pdf from standard input"
head -c 5 "$work/report.pdf" | grep -q '^%PDF-$' || fail "pdf from standard input wrote no PDF"
for args in "--version" "--help" "check $work/1948B" "dump --csv $work/1948B" "missing $work/1948B" \
  "history $work/1948B 36"; do
  # shellcheck disable=SC2086
  if "$tool" $args >/dev/full 2>"$work/err"; then fail "$args >/dev/full exits 0"; fi
  grep -q 'standard output: No space left on device$' "$work/err" ||
    fail "$args >/dev/full says: $(cat "$work/err")"
done
# At the size limit of ulimit -f (in blocks of 512 bytes) a write fails: the
# message says why, the status is 1, and no card file appears. 28 KiB hold an
# empty card file (five pages of 4 KiB) but not the set.
status=0
(ulimit -f 56 && "$tool" load "$work/big" "$set_csv" 2>"$work/err" >/dev/null) || status=$?
[ "$status" -eq 1 ] || fail "load under ulimit -f ends with status $status"
grep -q 'File too large' "$work/err" || fail "load under ulimit -f says: $(cat "$work/err")"
[ ! -e "$work/big" ] || fail "load under ulimit -f leaves $work/big"
echo "cardfile_cli: ok"
