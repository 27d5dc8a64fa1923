#!/usr/bin/env bash
# Installs the Debian packages that building and testing Talvane need, when
# they are missing. As root it runs apt-get; otherwise it prints the exact
# commands and stops. Idempotent: with everything present it does nothing.
#   scripts/deps.sh [run] [release] [asan] [tsan] [win32] [fuzz] [install] [bench]   (default: the six test flavours)
# bench is what the instruction-counting benchmarks need besides a release build: valgrind.
# run: what the main job (scripts/run.sh) needs and no more: the compiler,
# CMake, Python's headers (the evaluator), Boost, nlohmann/json and the
# page's npm packages; not the test frameworks, chromium or pytest.
# The win32 flavour (the 32-bit Windows DLL, cross-built and tested under
# Wine) needs the i686 mingw-w64 cross compiler, GoogleTest's sources and
# Wine for 32-bit programs, which comes from the i386 architecture. The fuzz
# flavour (the libFuzzer harnesses) needs clang and its libFuzzer. The
# install flavour (the downstream checks) needs the Release build's packages,
# dpkg-dev and file (cpack -G DEB with dpkg-shlibdeps), python3-venv (the
# Python module installed into a virtual environment), libmodbus-dev (the
# host links libmodbus) and the win32 flavour's (one's own program built as
# a DLL and run under Wine).
# The native flavours also get the Modbus server's library (libmodbus-dev)
# and the two real clients its tests drive (mbpoll, python3-pymodbus), and
# the web monitor's: Boost.Beast (libboost-dev)
# and nlohmann/json for the server, chromium for its browser test, node and
# npm for the page's npm packages, which come last, exactly as
# host/monitor/page/package-lock.json pins them (npm ci).
set -euo pipefail
cd "$(dirname "$0")/.."

flavours=("$@")
[ ${#flavours[@]} -eq 0 ] && flavours=(release asan tsan win32 fuzz install)

packages=()
need_i386=false
need_page=false
for flavour in "${flavours[@]}"; do
  case "$flavour" in
    run)
      packages+=(g++ cmake make pkg-config libpython3.11-dev libboost-dev nlohmann-json3-dev libmodbus-dev)
      command -v node >/dev/null 2>&1 || packages+=(nodejs)
      command -v npm >/dev/null 2>&1 || packages+=(npm)
      need_page=true ;;
    release|asan|tsan)
      packages+=(g++ cmake make pkg-config libgtest-dev libbenchmark-dev libpython3.11-dev
                python3-pytest python3-pip python3-setuptools libboost-dev nlohmann-json3-dev chromium
                libmodbus-dev mbpoll python3-pymodbus)
      # Node may come from another Debian source that bundles npm: only the
      # commands matter.
      command -v node >/dev/null 2>&1 || packages+=(nodejs)
      command -v npm >/dev/null 2>&1 || packages+=(npm)
      need_page=true ;;
    win32)
      packages+=(cmake make g++-mingw-w64-i686 googletest wine wine32:i386)
      need_i386=true ;;
    fuzz)
      packages+=(cmake make pkg-config clang libfuzzer-14-dev libpython3.11-dev) ;;
    install)
      # The Windows part builds one's own program as a DLL and runs it under Wine.
      packages+=(g++ cmake make pkg-config libgtest-dev libbenchmark-dev libpython3.11-dev
                python3-pytest python3-pip python3-setuptools python3-venv dpkg-dev file libmodbus-dev
                g++-mingw-w64-i686 googletest wine wine32:i386)
      need_i386=true ;;
    bench)
      packages+=(valgrind) ;;
    *) echo "unknown flavour: $flavour (run, release, asan, tsan, win32, fuzz, install or bench)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    case " ${missing[*]-} " in *" $p "*) ;; *) missing+=("$p") ;; esac
  fi
done
add_i386=false
if $need_i386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
  add_i386=true
fi
# The monitor page's npm packages, once per change of the lock file. No
# browser is downloaded: the browser test drives Debian's chromium.
page_packages() {
  $need_page || return 0
  local page=host/monitor/page
  if [ ! -f "$page/node_modules/.package-lock.json" ] ||
     [ "$page/package-lock.json" -nt "$page/node_modules/.package-lock.json" ]; then
    echo "Installing the monitor page's npm packages (npm ci)"
    (cd "$page" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  fi
}

if [ ${#missing[@]} -eq 0 ] && ! $add_i386; then
  page_packages
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  if $add_i386; then
    echo "Adding the i386 architecture (for wine32)"
    dpkg --add-architecture i386
  fi
  echo "Installing: ${missing[*]-}"
  apt-get update -qq
  [ ${#missing[@]} -eq 0 ] || apt-get install -y -qq "${missing[@]}"
else
  echo "Missing Debian packages. Install them with:"
  $add_i386 && echo "  sudo dpkg --add-architecture i386"
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]-}"
  exit 1
fi
page_packages
