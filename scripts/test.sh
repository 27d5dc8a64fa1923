#!/usr/bin/env bash
# The test job: sets up what is missing, then builds with warnings as errors
# and runs the whole suite three times: a Release build, a build under
# AddressSanitizer with UndefinedBehaviorSanitizer, and one under
# ThreadSanitizer (each in its own build folder); then the downstream checks
# (scripts/check_install.sh: the Release build installed into a temporary
# prefix and used from projects outside the tree, and the Debian package).
# Exits non-zero when any build or test fails. Idempotent.
#   scripts/test.sh [release] [asan] [tsan] [install]   (default: all four)
set -uo pipefail
cd "$(dirname "$0")/.."


scripts/deps.sh || exit 1

flavours=("$@")
[ ${#flavours[@]} -eq 0 ] && flavours=(release asan tsan install)
jobs=${TALVANE_JOBS:-$(nproc)}


failed=()
for flavour in "${flavours[@]}"; do
  if [ "$flavour" = install ]; then
    echo "=== install: downstream checks"
    scripts/check_install.sh || failed+=("install")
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
