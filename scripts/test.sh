#!/usr/bin/env bash
# The test job: sets up what is missing, then builds with warnings as errors
# and runs the whole suite four times: a Release build, a build under
# AddressSanitizer with UndefinedBehaviorSanitizer, one under
# ThreadSanitizer, and the 32-bit Windows build, cross-built with mingw-w64
# and run under Wine (each in its own build folder); then the fuzz flavour:
# the libFuzzer harnesses (clang), which replay every corpus file and run
# each harness briefly (scripts/fuzz.sh --ci). Exits non-zero when any build
# or test fails. Idempotent.
#   scripts/test.sh [release] [asan] [tsan] [win32] [fuzz]   (default: all five)
set -uo pipefail
cd "$(dirname "$0")/.."


flavours=("$@")
[ ${#flavours[@]} -eq 0 ] && flavours=(release asan tsan win32 fuzz)

scripts/deps.sh "${flavours[@]}" || exit 1
jobs=${TALVANE_JOBS:-$(nproc)}


failed=()
for flavour in "${flavours[@]}"; do
  if [ "$flavour" = fuzz ]; then
    echo "=== fuzz: build, corpus replay, ${TALVANE_FUZZ_CI_SECONDS:-10} s per harness"
    scripts/fuzz.sh --ci "${TALVANE_FUZZ_CI_SECONDS:-10}" || failed+=("fuzz")
    continue
  fi
  echo "=== $flavour: build"
  if ! scripts/build.sh "$flavour"; then
    failed+=("$flavour (build)")
    continue
  fi
  echo "=== $flavour: tests"
  if [ "$flavour" = win32 ]; then
    # One Wine prefix of the build's own, and one wineserver kept running for
    # the whole run, so that each test process starts quickly. The server and
    # the prefix's services are started here, away from ctest's pipes: a
    # process that outlives a test and holds its output would make ctest
    # wait for it.
    export WINEPREFIX="$PWD/build/win32/wine" WINEDEBUG=-all
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot -i </dev/null >/dev/null 2>&1
  fi
  repeat=()
  if [ "$flavour" = win32 ]; then
    # Wine's own loader (a Linux process) now and then dies of SIGSEGV at
    # process exit on a heavily loaded machine, after the test case has
    # passed; a case that fails is run once more, so a real failure still
    # fails.
    repeat=(--repeat until-pass:2)
  fi
  if ! (cd "build/$flavour" && ctest --output-on-failure -j "$jobs" --timeout 300 "${repeat[@]}"); then
    failed+=("$flavour (tests)")
  fi
  if [ "$flavour" = win32 ]; then
    wineserver -k </dev/null >/dev/null 2>&1 || true
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All builds and tests passed: ${flavours[*]}"
