#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing, packaging and benchmarking need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev libqt6svg6
  qt6-translations-l10n dbus
  xorriso growisofs wodim cdrskin genisoimage p7zip-full libarchive-tools python3-pycdlib
  hyperfine xvfb time
  dpkg-dev lintian desktop-file-utils appstream groff-base man-db xdotool xauth
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "install-deps.sh: missing packages, and without sudo this user cannot install them." >&2
      echo "Run as root (for example after \"su -\"), then this script again:" >&2
      echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
      exit 1
    fi
    SUDO=(sudo)
  fi
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
