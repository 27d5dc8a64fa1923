#!/usr/bin/env bash
# Installs the Debian packages that building and testing Talvane need, when
# they are missing. As root it runs apt-get; otherwise it prints the exact
# apt-get line and stops. Idempotent: with everything present it does nothing.
set -euo pipefail

packages=(g++ cmake make pkg-config libgtest-dev libbenchmark-dev libpython3.11-dev
  python3-pytest python3-pip python3-setuptools "$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Missing Debian packages. Install them with:"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
