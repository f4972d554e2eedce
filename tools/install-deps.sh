#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PKGS=(
  build-essential cmake pkg-config
  qtbase5-dev qttools5-dev-tools qttools5-dev libqt5svg5-dev qttranslations5-l10n libfontconfig-dev
  libsqlcipher-dev sqlcipher libsqlitecpp-dev libssl-dev libsodium-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev clang-format-14 clang-tidy-14 clang-tools-14
  llvm-14  # llvm-symbolizer: the fuzzers name their covered functions with it
  rapidjson-dev nlohmann-json3-dev
  fonts-font-awesome fonts-wqy-zenhei
  python3 socat liblnk-utils
  xvfb xdotool imagemagick
  locales
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -y -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
