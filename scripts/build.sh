#!/usr/bin/env bash
# Configures and builds one flavour of Talvane into build/<flavour>.
#   scripts/build.sh release|asan|tsan [TARGET...]
# With targets, builds only those (and what they need); without, everything.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
shift || true
jobs=${TALVANE_JOBS:-$(nproc)}
case "$flavour" in
  release) extra=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan) extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DTALVANE_SANITIZE=address,undefined") ;;
  tsan) extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVANE_SANITIZE=thread) ;;
  *) echo "unknown flavour: $flavour (release, asan or tsan)" >&2; exit 2 ;;
esac

targets=()
for target in "$@"; do targets+=(--target "$target"); done

cmake -S . -B "build/$flavour" -DTALVANE_WERROR=ON "${extra[@]}" >/dev/null
cmake --build "build/$flavour" -j "$jobs" "${targets[@]}"
