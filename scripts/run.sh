#!/usr/bin/env bash
# The main job: sets up what is missing, builds, and rings the bell for a few
# seconds, printing its output. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/build.sh release
exec build/release/ring_bell "${1:-5}"
