#!/usr/bin/env bash
# The main job: sets up what is missing, builds, and rings the bell for a few
# seconds with the talvane host program, showing its output. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh release
scripts/build.sh release
exec build/release/talvane run --force RING_REQUEST=TRUE --trace BELL_OUT --trace BLINK1 --trace BLINK2 \
  --seconds "${1:-5}"
