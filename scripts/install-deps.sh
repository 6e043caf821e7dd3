#!/usr/bin/env bash
# Installs what building and testing Merovane needs, from Debian's packages.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libicu-dev            # Unicode case mapping and strict UTF-8
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev libassimp-dev libcairo2-dev   # the host stand-in
  locales               # the tests generate a German locale
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
