#!/bin/sh
# Runs the installed commands, manuals and completion under PREFIX (the /usr of
# an installation) and holds the manuals to the program: every message that
# the program shows on its screen, and every FILE ERROR code that it can show,
# is explained in vurn(1). Usage: check_installed.sh PREFIX SOURCE_DIR
set -eu
prefix=$1
source=$2
fail() {
  echo "installed: $*"
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$prefix/bin/vurn" --version | grep -q '^vurn 1\.0' || fail "vurn --version"
"$prefix/bin/vurn" --help | grep -q 'LPT1.PRN' || fail "vurn --help"
"$prefix/bin/vurn" --help | grep -q -- '--printer DEST' || fail "vurn --help does not name --printer"
"$prefix/bin/vurn-cardfile" --version | grep -q '^vurn-cardfile 1\.0' || fail "vurn-cardfile --version"
"$prefix/bin/vurn-cardfile" load "$work/1948B" "$prefix/share/vurn/1948-bowman.csv" >/dev/null ||
  fail "vurn-cardfile load of the shipped set"
"$prefix/bin/vurn-cardfile" check "$work/1948B" | grep -q '48 cards' || fail "vurn-cardfile check"

# The manuals, compressed in the Debian package and not by cmake --install;
# their footer names the version that the programs print.
man1=$prefix/share/man/man1
version=$("$prefix/bin/vurn" --version)
for page in vurn vurn-cardfile; do
  file=$man1/$page.1.gz
  [ -f "$file" ] || file=$man1/$page.1
  [ -f "$file" ] || fail "no $man1/$page.1 or $page.1.gz"
  zcat -f "$file" | sed -n '/^\.TH /{p;q}' | grep -qF "\"$version\"" ||
    fail "the footer of $page(1) does not name \"$version\""
  MANWIDTH=200 man -l "$file" 2>&1 | col -b >"$work/$page.txt"
  for word in 1948B LPT1.PRN OPTIONS "EXIT STATUS" FILES; do
    grep -q "$word" "$work/$page.txt" || fail "$page(1) does not name $word"
  done
done

# The printer options of vurn, and a subsection for every command of the tool.
for word in --printer VURN_PRINTER CUPS_SERVER "vurn-cardfile pdf"; do
  grep -q -- "$word" "$work/vurn.txt" || fail "vurn(1) does not explain $word"
done
"$prefix/bin/vurn-cardfile" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p' >"$work/commands"
[ -s "$work/commands" ] || fail "vurn-cardfile --help lists no command"
sed -n '/^NAME/,/^SYNOPSIS/p' "$work/vurn-cardfile.txt" | tr -s ' \n' '  ' >"$work/name-line"
while IFS= read -r command; do
  grep -q "^   $command " "$work/vurn-cardfile.txt" ||
    fail "vurn-cardfile(1) COMMANDS has no subsection for $command"
  grep -qw -- "$command" "$work/name-line" || fail "the NAME line of vurn-cardfile(1) does not name $command"
done <"$work/commands"

# The texts of the screen: messages with their pause, prompts, console lines.
cd "$source"
git ls-files '*.cpp' | grep -v -e '_test\.cpp$' -e '^tests/' -e '^testing/' -e '^fuzz/' -e '^bench/' |
  xargs grep -ho -E '(message_and_pause|show_text_at|console_line_out)\([^"]*"[A-Z][A-Z ,]+"' |
  sed 's/.*"\([A-Z][A-Z ,]*\)"$/\1/' | sort -u >"$work/messages"
[ -s "$work/messages" ] || fail "no screen message found in the sources"
# FILE ERROR and every status of a failure: class 3, 4 or 9.
git ls-files '*file_status.h' | xargs grep -ho -E "return \{'[349]', '[0-9]'\}" |
  sed "s/return {'\\(.\\)', '\\(.\\)'}/FILE ERROR \\1\\2/" | sort -u >>"$work/messages"
grep -q 'FILE ERROR 9' "$work/messages" || fail "no file status found in the sources"
sed -n '/^DIAGNOSTICS/,/^[A-Z]/p' "$work/vurn.txt" >"$work/diagnostics"
while IFS= read -r message; do
  grep -q "$message" "$work/diagnostics" || fail "vurn(1) DIAGNOSTICS does not explain \"$message\""
done <"$work/messages"

# The completion offers the commands, their options, and file names.
completion=$prefix/share/bash-completion/completions/vurn-cardfile
[ -f "$completion" ] || fail "no $completion"
complete_words() {
  PATH="$prefix/bin:$PATH" bash -c '. "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _vurn_cardfile vurn-cardfile "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' sh "$completion" vurn-cardfile "$@"
}
complete_words "" | grep -qx check || fail "completion does not offer the command check"
complete_words ch | grep -qx check || fail "completion does not complete ch to check"
complete_words --v | grep -qx -- --version || fail "completion does not offer --version"
complete_words load --r | grep -qx -- --replace || fail "completion does not offer load --replace"
complete_words prices --d | grep -qx -- --dry-run || fail "completion does not offer prices --dry-run"
complete_words load --n | grep -qx -- --no-backup || fail "completion does not offer load --no-backup"
complete_words restore --d | grep -qx -- --dry-run || fail "completion does not offer restore --dry-run"
[ "$(complete_words backup --)" = "$(printf '%s\n' --force --help)" ] ||
  fail "completion of backup offers: $(complete_words backup --)"
[ -z "$(complete_words dump 19)" ] || fail "completion does not leave a file name to readline"
complete_words mi | grep -qx missing || fail "completion does not complete mi to missing"
[ "$(complete_words history "$work/1948B" 3 | tr '\n' ' ')" = "3 30 31 32 33 34 35 36 37 38 39 " ] ||
  fail "completion does not offer the cards of history's card file: $(complete_words history "$work/1948B" 3)"
complete_words "" | grep -qx pdf || fail "completion does not offer the command pdf"
complete_words pdf --p | grep -qx -- --paper || fail "completion does not offer pdf --paper"
[ "$(complete_words chart --format p | tr '\n' ' ')" = "pdf png " ] ||
  fail "completion does not offer the kinds of chart --format: $(complete_words chart --format p)"
vurn_completion=$prefix/share/bash-completion/completions/vurn
[ -f "$vurn_completion" ] || fail "no $vurn_completion"
complete_vurn() {
  PATH="$prefix/bin:$PATH" bash -c '. "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _vurn vurn "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' sh "$vurn_completion" vurn "$@"
}
complete_vurn --p | grep -qx -- --printer || fail "completion does not offer vurn --printer"
complete_vurn --printer l | grep -qx lp || fail "completion does not offer lp after --printer"
# Each word once: the commands, the tool's own options, a command's options.
for words in "" "-" "--h" "check -" "prices --"; do
  # shellcheck disable=SC2086 # split into the words typed, the last one completed
  twice=$(complete_words ${words:-""} | sort | uniq -d)
  [ -z "$twice" ] || fail "completion of '$words' offers more than once: $twice"
done
echo "installed: ok"
