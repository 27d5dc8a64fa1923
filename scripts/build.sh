#!/usr/bin/env bash
# Configures and builds one flavour of Talvane into build/<flavour>.
#   scripts/build.sh release|asan|tsan|win32
# win32 cross-builds the 32-bit Windows DLL (talvane.dll), its names file,
# the host program talvane.exe and the suite with mingw-w64.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
jobs=${TALVANE_JOBS:-$(nproc)}
case "$flavour" in
  release) extra=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan) extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DTALVANE_SANITIZE=address,undefined") ;;
  tsan) extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVANE_SANITIZE=thread) ;;
  win32) extra=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/i686-w64-mingw32.cmake") ;;
  *) echo "unknown flavour: $flavour (release, asan, tsan or win32)" >&2; exit 2 ;;
esac

cmake -S . -B "build/$flavour" -DTALVANE_WERROR=ON "${extra[@]}" >/dev/null
cmake --build "build/$flavour" -j "$jobs"
