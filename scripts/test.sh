#!/usr/bin/env bash
# The test job: sets up what is missing, then builds with warnings as errors
# and runs the whole suite three times: a Release build, a build under
# AddressSanitizer with UndefinedBehaviorSanitizer, and one under
# ThreadSanitizer (each in its own build folder). Exits non-zero when any
# build or test fails. Idempotent.
#   scripts/test.sh [release] [asan] [tsan]   (default: all three)
set -uo pipefail
cd "$(dirname "$0")/.."


scripts/deps.sh || exit 1

flavours=("$@")
[ ${#flavours[@]} -eq 0 ] && flavours=(release asan tsan)
jobs=${TALVANE_JOBS:-$(nproc)}


failed=()
for flavour in "${flavours[@]}"; do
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
