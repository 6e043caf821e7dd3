#!/usr/bin/env bash
# Installs what building and testing Merovane needs, from Debian's packages.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libicu-dev            # Unicode case mapping and strict UTF-8
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev libassimp-dev libcairo2-dev   # the host stand-in
  fonts-dejavu-core     # the gallery's captions
  nlohmann-json3-dev    # the host: explain --json
  locales               # the tests generate a German locale
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Locales the tests load the library under: German (decimal comma) and
# Pashto (decimal separator U+066B).
for locale in de_DE ps_AF; do
  if ! locale -a 2>/dev/null | grep -qi "^${locale}\.utf-\?8$"; then
    ${sudo:-} localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
  fi
done
