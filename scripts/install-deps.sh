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

"$(dirname "$0")/apt-install.sh" "${packages[@]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# Locales the tests load the library under: German (decimal comma) and
# Pashto (decimal separator U+066B).
for locale in de_DE ps_AF; do
  if ! locale -a 2>/dev/null | grep -qi "^${locale}\.utf-\?8$"; then
    ${sudo:-} localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
  fi
done
