#!/usr/bin/env bash
# The test job: sets up what is missing, then builds with warnings as errors
# and runs the whole suite three times: a Release build, a build under
# AddressSanitizer with UndefinedBehaviorSanitizer, and one under
# ThreadSanitizer (each in its own build folder); then the fuzz flavour:
# the libFuzzer harnesses (clang), which replay every corpus file and run
# each harness briefly (scripts/fuzz.sh --ci). Exits non-zero when any build
# or test fails. Idempotent.
#   scripts/test.sh [release] [asan] [tsan] [fuzz]   (default: all four)
set -uo pipefail
cd "$(dirname "$0")/.."


flavours=("$@")
[ ${#flavours[@]} -eq 0 ] && flavours=(release asan tsan fuzz)

extra_packages=()
for flavour in "${flavours[@]}"; do
  [ "$flavour" = fuzz ] && extra_packages=(clang libfuzzer-14-dev)
done
scripts/deps.sh "${extra_packages[@]}" || exit 1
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
  if ! (cd "build/$flavour" && ctest --output-on-failure -j "$jobs" --timeout 300); then
    failed+=("$flavour (tests)")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All builds and tests passed: ${flavours[*]}"
