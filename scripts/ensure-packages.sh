#!/bin/sh
# Makes sure that the Debian packages named on the command line are installed.
# As root it installs what is missing with apt-get (after one apt-get update);
# otherwise it stops and prints the exact command to run. A first argument
# --no-install-recommends is handed to apt-get.
set -eu
flags=""
if [ "${1:-}" = --no-install-recommends ]; then
  flags=" $1"
  shift
fi
missing=""
for pkg in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing="$missing $pkg"
  fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing:$missing"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq$flags$missing
else
  echo "These Debian packages are missing. Install them with:" >&2
  echo "  sudo apt-get install$flags$missing" >&2
  exit 1
fi
