#!/usr/bin/env bash
# Installs the Debian packages that building and testing korva needs.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  cmake g++ make pkg-config ninja-build
  clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-math-dev libboost-dev
  libreadstat-dev libisal-dev libfmt-dev libcli11-dev nlohmann-json3-dev
  python3 python3-jsonschema python3-openpyxl
  libxlsxwriter-dev zlib1g-dev libedit-dev
  libsqlite3-dev libpq-dev postgresql-15
  chromium
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "setup: all build packages present"
