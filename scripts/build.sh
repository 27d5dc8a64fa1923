#!/usr/bin/env bash
# Configures and builds one flavour of Talvane into build/<flavour>.
#   scripts/build.sh release|asan|tsan|win32|fuzz [TARGET...]
# With targets, builds only those (and what they need); without, everything.
# win32 cross-builds the 32-bit Windows DLL (talvane.dll), its names file,
# the host program talvane.exe and the suite with mingw-w64.
# fuzz: clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer;
# the harnesses of fuzz/ only (no tests, no benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
shift || true
jobs=${TALVANE_JOBS:-$(nproc)}
case "$flavour" in
  release) extra=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan) extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DTALVANE_SANITIZE=address,undefined") ;;
  tsan) extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVANE_SANITIZE=thread) ;;
  win32) extra=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/i686-w64-mingw32.cmake") ;;
  fuzz) extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DTALVANE_SANITIZE=address,undefined" -DTALVANE_FUZZ=ON
               -DTALVANE_BUILD_TESTS=OFF -DTALVANE_BUILD_BENCH=OFF -DTALVANE_MONITOR=OFF -DTALVANE_MODBUS=OFF
               -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "unknown flavour: $flavour (release, asan, tsan, win32 or fuzz)" >&2; exit 2 ;;
esac

targets=()
for target in "$@"; do targets+=(--target "$target"); done

# Tests and benchmarks are in unless the caller says otherwise (scripts/run.sh
# leaves them out when their packages are missing); given every time, so that
# a build folder configured without them gets them back.
if [ "$flavour" != fuzz ]; then
  extra+=(-DTALVANE_BUILD_TESTS="${TALVANE_BUILD_TESTS:-ON}" -DTALVANE_BUILD_BENCH="${TALVANE_BUILD_BENCH:-ON}")
fi
# The cross build compiles its applications' ST sources with a native ST
# compiler: build/host-tools holds one, built for this machine first.
if [ "$flavour" = win32 ]; then
  cmake -S . -B build/host-tools -DCMAKE_BUILD_TYPE=Release -DTALVANE_WERROR=ON -DTALVANE_BUILD_TESTS=OFF \
        -DTALVANE_BUILD_BENCH=OFF -DTALVANE_MONITOR=OFF -DTALVANE_PYTHON_EVALUATOR=OFF >/dev/null
  cmake --build build/host-tools -j "$jobs" --target talvane_stc
  extra+=(-DTALVANE_COMPILER="$PWD/build/host-tools/talvane-stc")
fi

cmake -S . -B "build/$flavour" -DTALVANE_WERROR=ON "${extra[@]}" >/dev/null
cmake --build "build/$flavour" -j "$jobs" "${targets[@]}"
