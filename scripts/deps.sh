#!/usr/bin/env bash
# Installs what building and testing Talvane need, when it is missing: the
# Debian packages (as root through apt-get; otherwise it prints the exact
# apt-get line and stops), then the web monitor page's npm packages, exactly
# as host/monitor/page/package-lock.json pins them (npm ci). Idempotent: with
# everything present it does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

# The web monitor: Boost.Beast (libboost-dev) and nlohmann/json for the
# server, node and npm for the page's packages, chromium for its browser test.
packages=(g++ cmake make pkg-config libgtest-dev libbenchmark-dev libpython3.11-dev
          python3-pytest python3-pip python3-setuptools
          libboost-dev nlohmann-json3-dev chromium "$@")
# Node may come from another Debian source that bundles npm: only the
# commands matter.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -ne 0 ]; then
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
fi

# The page's packages, once per change of the lock file. No browser is
# downloaded: the browser test drives Debian's chromium.
page=host/monitor/page
stamp=$page/node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ "$page/package-lock.json" -nt "$stamp" ]; then
  echo "Installing the monitor page's npm packages (npm ci)"
  (cd "$page" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
