#!/usr/bin/env bash
# Installs the Debian packages named as arguments that are not installed yet
# (apt-get, as root or through sudo); does nothing when all are there.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
# One query for all of them, as the run command checks on every call: each
# installed package comes back as NAME, or NAME:ARCH where several
# architectures may hold it (libicu-dev:amd64, libicu-dev:i386).
native="$(dpkg --print-architecture)"
installed=" $({ dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' "$@" 2>/dev/null || true; } |
  awk '$1 ~ /^.i$/ { printf "%s ", $2 }') "
missing=()
for package in "$@"; do
  case "$installed" in
    *" $package "* | *" $package:$native "*) ;;
    *) missing+=("$package") ;;
  esac
done
((${#missing[@]})) || exit 0
echo "installing: ${missing[*]}"
as_root apt-get update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
